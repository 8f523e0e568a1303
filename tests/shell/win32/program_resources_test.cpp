// vimk.exe as the shell and the loader see it: its icon in the sizes the shell shows,
// the manifest the loader reads, and the version information of its properties page,
// read back from the built program as data.

// The resource types as wide names (RT_ICON and the rest).
#define UNICODE
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The Windows path of a path the build names: under Wine a Linux path is on drive Z:.
std::wstring WindowsPath(const std::string& path) {
    std::wstring wide(path.begin(), path.end());
    if (!wide.empty() && wide.front() == L'/') wide = L"Z:" + wide;
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    return wide;
}

class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryExW(WindowsPath(VIMK_EXE_PATH).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << VIMK_EXE_PATH;
    }
    void TearDown() override {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    // The bytes of one resource; empty when there is none.
    std::string Resource(LPCWSTR type, LPCWSTR name) const {
        const HRSRC found = FindResourceW(module_, name, type);
        if (found == nullptr) return {};
        const HGLOBAL loaded = LoadResource(module_, found);
        const void* bytes = loaded ? LockResource(loaded) : nullptr;
        if (bytes == nullptr) return {};
        return std::string(static_cast<const char*>(bytes), SizeofResource(module_, found));
    }
    HMODULE module_ = nullptr;
};

#pragma pack(push, 2)
struct IconDirectoryEntry {  // GRPICONDIRENTRY
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// The first icon group, the one the shell shows, with 16, 32, 48 and 256 pixels
// (256 is written as 0), each image there.
TEST_F(ProgramResources, TheIconHasTheSizesTheShellShows) {
    const std::string group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), 6u) << "an icon group 1";
    const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
    ASSERT_EQ(group.size(), 6u + count * sizeof(IconDirectoryEntry));
    std::set<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        const auto* entry = reinterpret_cast<const IconDirectoryEntry*>(group.data() + 6 + i * sizeof(IconDirectoryEntry));
        const int size = entry->width == 0 ? 256 : entry->width;
        EXPECT_EQ(entry->width, entry->height);
        sizes.insert(size);
        EXPECT_EQ(Resource(RT_ICON, MAKEINTRESOURCEW(entry->id)).size(), entry->bytes) << size << " pixels";
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 32, 48, 256}));
    const HICON icon = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0));
    EXPECT_NE(icon, nullptr) << "the system makes an icon of it";
    if (icon != nullptr) DestroyIcon(icon);
}

// What the loader must find in the manifest, one row each.
TEST_F(ProgramResources, TheManifestAsksForTheControlsTheLevelTheDpiAndTheSystems) {
    const std::string manifest = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty()) << "the manifest of a process, id 1";
    const struct {
        const char* legend;
        const char* text;
    } rows[] = {
        {"common controls 6", "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""},
        {"the invoker's rights", "level=\"asInvoker\""},
        {"aware of the DPI", ">true</dpiAware>"},
        {"Windows 7", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"},
        {"Windows 8", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},
        {"Windows 8.1", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
        {"Windows 10 and 11", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
    };
    for (const auto& row : rows) EXPECT_NE(manifest.find(row.text), std::string::npos) << row.legend << "\n" << manifest;
    EXPECT_EQ(manifest.find("@"), std::string::npos) << "every placeholder filled\n" << manifest;
}

// The properties page: a Russian description, the product, the project's version in
// the strings and in the fixed part alike.
TEST_F(ProgramResources, TheVersionInformationIsRussianAndNamesTheProductAndVersion) {
    const std::wstring exe = WindowsPath(VIMK_EXE_PATH);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &handle);
    ASSERT_GT(size, 0u) << "version information";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));

    struct Translation {
        WORD language, code_page;
    }* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    ASSERT_GE(length, sizeof(Translation));
    EXPECT_EQ(translation->language, 0x0419) << "Russian";
    EXPECT_EQ(translation->code_page, 1200) << "Unicode";

    const auto value = [&](const wchar_t* name) {
        wchar_t* text = nullptr;
        UINT chars = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\041904B0\\") + name;
        if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&text), &chars) || text == nullptr)
            return std::wstring(L"(none)");
        return std::wstring(text);
    };
    const std::string version = VIMK_VERSION;
    const std::wstring wide_version(version.begin(), version.end());
    EXPECT_EQ(value(L"FileDescription"), L"Бортовой компьютер");
    EXPECT_EQ(value(L"ProductName"), L"Orlimax");
    EXPECT_EQ(value(L"OriginalFilename"), L"vimk.exe");
    EXPECT_EQ(value(L"FileVersion"), wide_version);
    EXPECT_EQ(value(L"ProductVersion"), wide_version);

    VS_FIXEDFILEINFO* fixed = nullptr;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const std::string fixed_version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                      std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                      std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(fixed_version, version);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
