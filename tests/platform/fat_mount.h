#pragma once
// Test support: a real FAT file system, made by mkfs.vfat (dosfstools) on an image
// file and mounted on a folder: by the kernel's vfat with a loop device where the
// machine allows it, else by fusefat, which reads and writes the same image in
// user space. Either way every file shows the one owner and mode the mount gives,
// as on a FAT memory card or USB stick. Needs root.

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <string>

namespace testsupport {

class FatMount {
public:
    // Mounts a fresh FAT32 image (40 MiB, sparse), its files owned by uid and gid with `umask`.
    FatMount(unsigned uid, unsigned gid, const QString& umask) {
        if (!place_.isValid()) {
            error_ = "no temporary folder";
            return;
        }
        ::chmod(place_.path().toUtf8().constData(), 0755);  // for a second user's runs
        image_ = place_.filePath("fat.img");
        mount_point_ = place_.filePath("card");
        QDir().mkpath(mount_point_);
        QFile image(image_);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(40 << 20)) {
            error_ = "no image file";
            return;
        }
        image.close();
        if (!Run("mkfs.vfat", {"-F", "32", image_})) {
            error_ = "mkfs.vfat (dosfstools) did not make the file system";
            return;
        }
        const QString owner = QStringLiteral("uid=%1,gid=%2,umask=%3").arg(uid).arg(gid).arg(umask);
        if (Run("mount", {"-t", "vfat", "-o", "loop," + owner, image_, mount_point_})) {
            unmount_ = {"umount", mount_point_};
            how_ = "vfat on a loop device";
            return;
        }
        if (Run("fusefat", {"-o", "rw+,allow_other,default_permissions," + owner, image_, mount_point_})) {
            unmount_ = {"fusermount", "-u", mount_point_};
            how_ = "fusefat";
            return;
        }
        refused_ = "the machine refused both a vfat loop mount and fusefat";
    }
    ~FatMount() {
        if (!unmount_.isEmpty()) QProcess::execute(unmount_.front(), unmount_.mid(1));
    }
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    bool Mounted() const { return error_.isEmpty() && refused_.isEmpty(); }
    const QString& Error() const { return error_; }      // what went wrong before the mount
    const QString& Refused() const { return refused_; }  // why the machine would not mount it
    const QString& How() const { return how_; }
    // A path on the FAT file system.
    QString Path(const QString& name) const { return mount_point_ + "/" + name; }
    QString Root() const { return mount_point_; }

private:
    static bool Run(const QString& program, const QStringList& arguments) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, arguments);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QTemporaryDir place_;
    QString image_, mount_point_, error_, refused_, how_;
    QStringList unmount_;
};

// A card that cannot be mounted is a failure when fusefat was there as the tree was
// configured; without it the FAT cases are left out where the kernel refuses too.
#ifdef VIMK_TEST_FAT_BY_FUSE
inline constexpr bool kFatMustMount = true;
#else
inline constexpr bool kFatMustMount = false;
#endif

// What a test says of a card that did not mount.
inline std::string FatNotMounted(const FatMount& fat) {
    return (kFatMustMount ? "no FAT file system, though fusefat was there when the tree was configured: "
                          : "the tree was configured without fusefat, and ") +
           fat.Refused().toStdString();
}

}  // namespace testsupport
