// The resources and build constants compiled into ProjectQuillmar.exe.
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "shell/build_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <windows.h>

namespace {

struct loaded_module {
    HMODULE module = nullptr;
    loaded_module()
    {
        const std::wstring launcher = path_join(launcher_folder(), L"ProjectQuillmar.exe");
        module = LoadLibraryExW(launcher.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    ~loaded_module()
    {
        if (module != nullptr)
            FreeLibrary(module);
    }
};

std::string resource_bytes(HMODULE module, const wchar_t* type, const wchar_t* name)
{
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr)
        return std::string();
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = LockResource(loaded);
    return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), SizeofResource(module, found));
}

uint32_t big_endian_u32(const std::string& bytes, size_t at)
{
    return ((uint32_t)(uint8_t)bytes[at] << 24) | ((uint32_t)(uint8_t)bytes[at + 1] << 16) |
           ((uint32_t)(uint8_t)bytes[at + 2] << 8) | (uint32_t)(uint8_t)bytes[at + 3];
}

}  // namespace

TEST(Resources, ArtIsAnRgbaPngOf1200By896)
{
    loaded_module launcher;
    ASSERT_NE(launcher.module, nullptr);
    const std::string png = resource_bytes(launcher.module, MAKEINTRESOURCEW(10) /* RT_RCDATA */, MAKEINTRESOURCEW(102));
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian_u32(png, 16), 1200u);
    EXPECT_EQ(big_endian_u32(png, 20), 896u);
    EXPECT_EQ((int)(uint8_t)png[24], 8);  // bit depth
    EXPECT_EQ((int)(uint8_t)png[25], 6);  // colour type: RGBA
}

TEST(Resources, IconGroupHoldsFiveSizesOf32Bits)
{
    loaded_module launcher;
    ASSERT_NE(launcher.module, nullptr);
    const std::string group = resource_bytes(launcher.module, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, MAKEINTRESOURCEW(101));
    ASSERT_GE(group.size(), 6u);
    const uint16_t count = (uint16_t)((uint8_t)group[4] | ((uint8_t)group[5] << 8));
    ASSERT_EQ(count, 5u);
    ASSERT_EQ(group.size(), 6u + 14u * count);
    std::vector<int> sizes;
    for (int i = 0; i < count; ++i) {
        const char* entry = group.data() + 6 + 14 * i;
        const int width = (uint8_t)entry[0] == 0 ? 256 : (uint8_t)entry[0];
        const int height = (uint8_t)entry[1] == 0 ? 256 : (uint8_t)entry[1];
        const int bit_count = (uint8_t)entry[6] | ((uint8_t)entry[7] << 8);
        EXPECT_EQ(width, height);
        EXPECT_EQ(bit_count, 32) << "icon of " << width;
        sizes.push_back(width);
    }
    EXPECT_EQ(sizes, (std::vector<int>{256, 64, 48, 32, 16}));
}

TEST(Resources, ManifestRunsAsInvokerWithoutDpiAwareness)
{
    loaded_module launcher;
    ASSERT_NE(launcher.module, nullptr);
    const std::string manifest = resource_bytes(launcher.module, MAKEINTRESOURCEW(24) /* RT_MANIFEST */, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);
    EXPECT_EQ(manifest.find("longPathAware"), std::string::npos);
}

TEST(BuildConstants, HaveTheirForms)
{
    const std::string commit = launcher_commit;
    EXPECT_TRUE(commit.empty() || commit.size() == 40) << commit;
    for (char c : commit)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << commit;
    const std::string date = launcher_build_date;
    ASSERT_EQ(date.size(), 10u) << date;
    for (size_t i = 0; i < date.size(); ++i) {
        if (i == 4 || i == 7)
            EXPECT_EQ(date[i], '-') << date;
        else
            EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << date;
    }
}
