#pragma once
// Every registry key that makes the fake front-end the "RoadRunner.SDK" automation
// object, in one place: the fake writes them with --register, and the tests that need
// the name unregistered remove and restore them through the same functions. Also the
// class of the fake's window, by which the tests tell it from other windows titled
// "RoadRunner".
//
//   Software\Classes\RoadRunner.SDK                    = "RoadRunner SDK (test stand-in)"
//   Software\Classes\RoadRunner.SDK\CLSID              = {1F778FD4-DBEB-4A7B-A33A-6A0ED3003D11}
//   Software\Classes\CLSID\{...}                       = "RoadRunner SDK (test stand-in)"
//   Software\Classes\CLSID\{...}\ProgID                = "RoadRunner.SDK"
//   Software\Classes\CLSID\{...}\LocalServer32         = "\"<path of the fake>\" <arguments>"
//
// under HKEY_LOCAL_MACHINE, where COM looks them up. With LocalServer32 in place COM
// starts the fake by itself when an object is asked for and no instance of the fake
// has registered its class yet.

#include <windows.h>

#include <string>

namespace fake_frontend {

inline constexpr wchar_t kProgId[] = L"RoadRunner.SDK";
// The fake's own class id; only the ProgID above ties it to the front-end's name.
inline constexpr CLSID kClsid = {0x1f778fd4, 0xdbeb, 0x4a7b, {0xa3, 0x3a, 0x6a, 0x0e, 0xd3, 0x00, 0x3d, 0x11}};

inline constexpr wchar_t kWindowClass[] = L"VimkFakeRoadRunner";

// Writes all the keys above, LocalServer32 naming `server_path` and the command-line
// `arguments` COM starts it with (e.g. a --log of a test's own). True when every key
// was written.
bool Register(const std::wstring& server_path, const std::wstring& arguments = {});
// Removes the ProgID and the class keys; true when none of them is left.
bool Unregister();

}  // namespace fake_frontend
