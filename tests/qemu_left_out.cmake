# The tests that a tree run under qemu-user leaves out, each with its reason. CTest
# reads this file as the tree's CTestCustom.cmake; the plain tree runs every one.
set(CTEST_CUSTOM_TESTS_IGNORE
  # The test reads the line's exclusive-use flag back with TIOCGEXCL, which qemu-user
  # 7.2 does not translate (ENOSYS); the simulator's own TIOCEXCL and TIOCNXCL work.
  EcuSimProcess.AClientsExclusiveUseEndsWithItsClose
  # These wait until the program handles SIGTERM, read from SigCgt in /proc/PID/status;
  # qemu-user catches every signal itself on the program's behalf, so the wait ends at
  # once and the signal comes before the program's handler is there. The locks they
  # prove are run here in SingleInstance.* and LockObject.*, the SIGTERM end in ProgramRun.*.
  ProgramEntry.ASecondStartOfTheSameCopyLeavesAtOnceWithNothingShown
  ProgramEntry.AFolderThatTakesNoNewFileStillRunsItsProgram
  ProgramEntry.RootAndAnotherUserNeverBothRunTheSameCopy
  ProgramEntry.AnotherUsersLockUnderTmpDoesNotMakeTheProgramLeave
)
# The same cases again in each of the users' locales.
foreach(left_out ProgramEntry.ASecondStartOfTheSameCopyLeavesAtOnceWithNothingShown
                 ProgramEntry.AFolderThatTakesNoNewFileStillRunsItsProgram
                 ProgramEntry.RootAndAnotherUserNeverBothRunTheSameCopy
                 ProgramEntry.AnotherUsersLockUnderTmpDoesNotMakeTheProgramLeave)
  foreach(locale ru_RU.UTF-8 en_US.UTF-8 C.UTF-8)
    list(APPEND CTEST_CUSTOM_TESTS_IGNORE ${left_out}@${locale})
  endforeach()
endforeach()
