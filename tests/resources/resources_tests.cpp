// The resources and build constants compiled into ProjectQuillmar.exe. The
// art and the icon images are read back from the built executable and decoded
// as Windows decodes them: the art and the 256 pixel icon with WIC, as the
// launcher does, the smaller icons from their 32-bit DIBs.
#include "platform/build_constants.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "resources/resource_ids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

namespace {

// Tests open the launcher executable through this struct, copy a resource out as a byte string,
// and then check header fields or decoded pixels; the build constant test needs no module. The WIC
// decoder and the DIB decoder both give a picture with rows top down and straight RGBA pixels, so
// the same pixel checks serve PNG and DIB icons. Decoding reports failure through the error text
// of the picture, which the tests assert to be empty before they index pixels. The module is
// released when the struct goes out of scope, while the copied bytes stay valid.
struct loaded_module {
    HMODULE module = nullptr;
    loaded_module()
    {
        const std::wstring launcher = path_join(launcher_folder(), L"ProjectQuillmar.exe");
        // The two flags map the executable for its resources alone: no entry point runs and no
        // imports are resolved. A failed load leaves the handle null, which the tests assert
        // against before any lookup.
        module = LoadLibraryExW(launcher.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    ~loaded_module()
    {
        if (module != nullptr)
            FreeLibrary(module);
    }
};

// The type comes before the name here, the reverse of FindResourceW. The bytes are copied, so the
// result does not depend on the module staying loaded. A resource that is not found gives an empty
// string, so callers check the size or emptiness before they index.
std::string resource_bytes(HMODULE module, const wchar_t* type, const wchar_t* name)
{
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr)
        return std::string();
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = LockResource(loaded);
    return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), SizeofResource(module, found));
}

// PNG stores its integers with the high byte first: 00 00 04 B0 gives 4 * 256 + 176 = 1200. The
// cast through uint8_t keeps a byte such as B0 from being sign-extended where char is signed. The
// caller must make sure that at + 3 lies inside the string.
uint32_t big_endian_u32(const std::string& bytes, size_t at)
{
    return ((uint32_t)(uint8_t)bytes[at] << 24) | ((uint32_t)(uint8_t)bytes[at + 1] << 16) |
           ((uint32_t)(uint8_t)bytes[at + 2] << 8) | (uint32_t)(uint8_t)bytes[at + 3];
}

// Icon headers store the low byte first, so 28 00 00 00 gives 40. As with the big-endian reader,
// the bounds are the caller's business.
uint32_t little_endian_u32(const std::string& bytes, size_t at)
{
    return (uint32_t)(uint8_t)bytes[at] | ((uint32_t)(uint8_t)bytes[at + 1] << 8) |
           ((uint32_t)(uint8_t)bytes[at + 2] << 16) | ((uint32_t)(uint8_t)bytes[at + 3] << 24);
}

const std::string png_signature("\x89PNG\r\n\x1a\n", 8);

// WIC writes its pixels straight into an array of this struct, so it must stay four bytes in the
// order r, g, b, a. Another member or another order would shift or swap the channels of the
// decoded PNGs.
struct rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const rgba& other) const { return r == other.r && g == other.g && b == other.b && a == other.a; }
};

// GoogleTest uses this operator to print a pixel when a comparison fails. Without the casts to int
// the channels would come out as characters.
std::ostream& operator<<(std::ostream& out, const rgba& pixel)
{
    return out << "(" << (int)pixel.r << ", " << (int)pixel.g << ", " << (int)pixel.b << ", " << (int)pixel.a << ")";
}

// The logo's colours, opaque.
const rgba logo_red{215, 25, 32, 255};
const rgba logo_ink{20, 20, 24, 255};
const rgba white{255, 255, 255, 255};

struct picture {
    int width = 0;
    int height = 0;
    std::vector<rgba> pixels;  // rows top down
    std::string error;         // empty when decoded
    // No bounds check: tests assert the width and height first. In the 1200 x 896 art, (1199, 895)
    // is index 895 * 1200 + 1199 = 1075199, the last of 1075200 pixels.
    rgba at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

struct com_apartment {
    com_apartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~com_apartment() { CoUninitialize(); }
};

// A PNG decoded the way the launcher decodes its art: WIC, converted to
// 32-bit straight RGBA.
picture decode_with_wic(const std::string& png)
{
    using Microsoft::WRL::ComPtr;
    // Declared before the COM pointers so that it is destroyed after them: the interfaces must be
    // released before CoUninitialize runs.
    com_apartment apartment;
    picture out;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    UINT width = 0;
    UINT height = 0;
    // The chain stops at the first failure, so no step uses an interface pointer that an earlier
    // step failed to fill. The stream reads the caller's bytes in place without copying them, so
    // the PNG string has to outlive it.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory((BYTE*)png.data(), (DWORD)png.size())) ||
        FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnLoad, &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(converter->GetSize(&width, &height))) {
        out.error = "WIC could not decode the PNG";
        return out;
    }
    out.width = (int)width;
    out.height = (int)height;
    out.pixels.resize((size_t)width * height);
    // A null rectangle means the whole image. The stride is four bytes per pixel without padding:
    // 4800 bytes a row for the art and 4300800 in all. If this fails the size is already set, so
    // error has to be checked, not width.
    if (FAILED(converter->CopyPixels(nullptr, width * 4, (UINT)(out.pixels.size() * 4), (BYTE*)out.pixels.data())))
        out.error = "WIC could not copy the pixels";
    return out;
}

// A classic icon image: BITMAPINFOHEADER of twice the height, bottom-up BGRA
// rows, then the AND mask, one bit per pixel with rows padded to 32 bits.
struct dib_icon {
    picture colours;
    std::vector<bool> masked;  // rows top down
};

// The checks run from the header length to the header fields to the total length, and pixels are
// read only after all three pass, which keeps the offsets in the loops inside the string. A
// refused image has its reason in colours.error and an empty mask.
dib_icon decode_dib_icon(const std::string& bytes, int size)
{
    dib_icon out;
    // Mask rows are rounded up to whole 32-bit words: 16 pixels need 2 bytes but take 4, and 48
    // pixels need 6 but take 8.
    const size_t mask_stride = (size_t)((size + 31) / 32) * 4;
    const size_t colour_bytes = (size_t)size * size * 4;
    if (bytes.size() < 40 || little_endian_u32(bytes, 0) != 40) {
        out.colours.error = "no BITMAPINFOHEADER";
        return out;
    }
    const int width = (int)little_endian_u32(bytes, 4);
    const int height = (int)little_endian_u32(bytes, 8);
    const int bit_count = (uint8_t)bytes[14] | ((uint8_t)bytes[15] << 8);
    const uint32_t compression = little_endian_u32(bytes, 16);
    // The stored height counts the colour rows and the mask rows together, so a 48 pixel icon must
    // say 96. A negative height, which marks top-down rows in a DIB, is refused here as well.
    if (width != size || height != 2 * size || bit_count != 32 || compression != 0 /* BI_RGB */) {
        out.colours.error = "header says " + std::to_string(width) + " x " + std::to_string(height) + ", " +
                            std::to_string(bit_count) + " bits, compression " + std::to_string(compression);
        return out;
    }
    // An exact match, so trailing bytes are refused too. For 16 pixels it is 40 + 1024 + 4 * 16 =
    // 1128 bytes.
    if (bytes.size() != 40 + colour_bytes + mask_stride * size) {
        out.colours.error = "image of " + std::to_string(bytes.size()) + " bytes";
        return out;
    }
    out.colours.width = size;
    out.colours.height = size;
    out.colours.pixels.resize((size_t)size * size);
    out.masked.resize((size_t)size * size);
    for (int row = 0; row < size; ++row) {
        // The first stored row is the bottom one: with 16 rows, row 0 goes to y = 15. The colours
        // and the mask are turned over together, so their indices keep matching.
        const int y = size - 1 - row;
        for (int x = 0; x < size; ++x) {
            const char* bgra = bytes.data() + 40 + ((size_t)row * size + x) * 4;
            out.colours.pixels[(size_t)y * size + x] =
                rgba{(uint8_t)bgra[2], (uint8_t)bgra[1], (uint8_t)bgra[0], (uint8_t)bgra[3]};
            const uint8_t mask_byte = (uint8_t)bytes[40 + colour_bytes + (size_t)row * mask_stride + x / 8];
            // The highest bit of a mask byte is the leftmost pixel: x = 10 is in byte 1 under 0x80
            // >> 2 = 0x20.
            out.masked[(size_t)y * size + x] = (mask_byte & (0x80 >> (x % 8))) != 0;
        }
    }
    return out;
}

}  // namespace

TEST(Resources, ArtIsAnRgbaPngOf1200By896)
{
    loaded_module launcher;
    ASSERT_NE(launcher.module, nullptr);
    const std::string png =
        resource_bytes(launcher.module, MAKEINTRESOURCEW(10) /* RT_RCDATA */, MAKEINTRESOURCEW(QUILLMAR_ART_ID));
    // 33 bytes are the 8-byte signature and the complete IHDR chunk: length, type, 13 bytes of
    // data and CRC. That covers the offsets read below, with the width at 16, after the signature,
    // the length and the type.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian_u32(png, 16), 1200u);
    EXPECT_EQ(big_endian_u32(png, 20), 896u);
    EXPECT_EQ((int)(uint8_t)png[24], 8);  // bit depth
    EXPECT_EQ((int)(uint8_t)png[25], 6);  // colour type: RGBA
}

TEST(Resources, ArtShowsTheLogoOnAnOpaqueWhitePage)
{
    loaded_module launcher;
    ASSERT_NE(launcher.module, nullptr);
    const picture art = decode_with_wic(
        resource_bytes(launcher.module, MAKEINTRESOURCEW(10) /* RT_RCDATA */, MAKEINTRESOURCEW(QUILLMAR_ART_ID)));
    ASSERT_EQ(art.error, "");
    ASSERT_EQ(art.width, 1200);
    ASSERT_EQ(art.height, 896);

    // The sidebar draws the art on white: a transparent pixel would show its
    // black colour through the texture filter as a dark fringe.
    size_t see_through = 0;
    for (const rgba& pixel : art.pixels)
        see_through += pixel.a != 255;
    EXPECT_EQ(see_through, 0u) << "pixels of the art that are not opaque";

    struct sample {
        const char* name;
        int x, y;
        rgba expected;
    };
    // The comparison is exact, so the points have to lie in flat colour, away from blended edges.
    // On the row of the centre, x = 380 is 220 from it, x = 397 is 203 and x = 430 is 170: red,
    // white ring, red again.
    const sample samples[] = {
        // the page
        {"top left corner", 0, 0, white},
        {"bottom right corner", 1199, 895, white},
        {"between the emblem and the wordmark", 600, 560, white},
        {"between PROJECT and QUILLMAR", 600, 660, white},
        // the emblem: a red disc of radius 232 around (600, 296) with a white ring
        {"disc outside the ring", 380, 296, logo_red},
        {"ring", 397, 296, white},
        {"disc inside the ring", 430, 296, logo_red},
        {"sword blade", 677, 232, white},
        {"fuller along the blade", 635, 260, logo_red},
        {"quill vane", 541, 258, white},
        // the wordmark
        {"rule left of PROJECT", 300, 615, logo_red},
        {"stem of the P of PROJECT", 413, 615, logo_red},
        {"left side of the Q of QUILLMAR", 211, 746, logo_ink},
        {"the I of QUILLMAR", 443, 746, logo_ink},
    };
    for (const sample& point : samples)
        EXPECT_EQ(art.at(point.x, point.y), point.expected) << point.name << " at " << point.x << ", " << point.y;
}

TEST(Resources, IconImagesShowTheEmblemFillingTheirSquare)
{
    loaded_module launcher;
    ASSERT_NE(launcher.module, nullptr);
    const std::string group =
        resource_bytes(launcher.module, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, MAKEINTRESOURCEW(QUILLMAR_ICON_ID));
    ASSERT_GE(group.size(), 6u);
    const int count = (uint8_t)group[4] | ((uint8_t)group[5] << 8);
    // The group is a 6-byte header, with the count in bytes 4 and 5, followed by 14 bytes per
    // image; five images make 76 bytes. This check keeps the entry reads below inside the string.
    ASSERT_EQ(group.size(), 6u + 14u * count);
    // With no entries the loop would check nothing and the test would pass.
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
        const char* entry = group.data() + 6 + 14 * i;
        // The size is stored in one byte, which cannot hold 256, so 0 stands for it.
        const int size = (uint8_t)entry[0] == 0 ? 256 : (uint8_t)entry[0];
        const int id = (uint8_t)entry[12] | ((uint8_t)entry[13] << 8);
        SCOPED_TRACE("icon of " + std::to_string(size));
        const std::string image =
            resource_bytes(launcher.module, MAKEINTRESOURCEW(3) /* RT_ICON */, MAKEINTRESOURCEW(id));
        ASSERT_FALSE(image.empty()) << "no RT_ICON " << id;
        EXPECT_EQ(little_endian_u32(std::string(entry + 8, 4), 0), image.size()) << "size in the group entry";

        picture icon;
        if (size == 256) {
            // The 256 pixel image is stored PNG-compressed, as Windows Vista and
            // later read it; the smaller ones as 32-bit DIBs.
            ASSERT_EQ(image.substr(0, 8), png_signature);
            icon = decode_with_wic(image);
        } else {
            ASSERT_NE(image.substr(0, 8), png_signature);
            const dib_icon dib = decode_dib_icon(image, size);
            ASSERT_EQ(dib.colours.error, "");
            // The AND mask hides exactly the fully transparent pixels.
            size_t wrong = 0;
            for (size_t p = 0; p < dib.masked.size(); ++p)
                wrong += dib.masked[p] != (dib.colours.pixels[p].a == 0);
            EXPECT_EQ(wrong, 0u) << "pixels whose mask bit disagrees with their alpha";
            icon = dib.colours;
        }
        ASSERT_EQ(icon.error, "");
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);

        EXPECT_EQ(icon.at(0, 0).a, 0) << "corner outside the disc";
        // The row is size / 64 but at least 1: 4 for 256 pixels, and 1 for 64 and below, where the
        // division gives 1 or 0.
        EXPECT_EQ(icon.at(size / 2, size / 64 > 1 ? size / 64 : 1), logo_red) << "disc just inside its top edge";
        // The multiplication comes first because 15 / 100 is 0 in integers. The column is 38 for
        // 256 pixels and 2 for 16.
        EXPECT_EQ(icon.at(size * 15 / 100, size / 2), logo_red) << "disc left of the sword and the quill";
        // A disc filling the square leaves 1 - pi/4 of it transparent; the
        // white sword and quill cover a part of the rest.
        size_t transparent = 0;
        size_t emblem_white = 0;
        for (const rgba& pixel : icon.pixels) {
            transparent += pixel.a == 0;
            emblem_white += pixel.a == 255 && pixel.r >= 240 && pixel.g >= 240 && pixel.b >= 240;
        }
        const double pixels = (double)icon.pixels.size();
        // The ideal share is about 0.215. The bounds leave room for the coarse edge of small
        // icons, where partly transparent rim pixels do not count as transparent.
        EXPECT_GT(transparent / pixels, 0.15);
        EXPECT_LT(transparent / pixels, 0.26);
        EXPECT_GT(emblem_white / pixels, 0.02) << "the white sword and quill";
    }
}

TEST(Resources, IconGroupHoldsFiveSizesOf32Bits)
{
    loaded_module launcher;
    ASSERT_NE(launcher.module, nullptr);
    const std::string group =
        resource_bytes(launcher.module, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, MAKEINTRESOURCEW(QUILLMAR_ICON_ID));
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
    // The order is compared as well as the sizes, so the group must list its images from the
    // largest to the smallest.
    EXPECT_EQ(sizes, (std::vector<int>{256, 64, 48, 32, 16}));
}

TEST(Resources, ManifestRunsAsInvokerWithoutDpiAwareness)
{
    loaded_module launcher;
    ASSERT_NE(launcher.module, nullptr);
    const std::string manifest =
        resource_bytes(launcher.module, MAKEINTRESOURCEW(24) /* RT_MANIFEST */, MAKEINTRESOURCEW(1));
    // The searches for absent text below would also succeed on an empty string, so a missing
    // manifest has to fail here.
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    // A plain text search, so it also rules out the longer name dpiAwareness.
    EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);
    EXPECT_EQ(manifest.find("longPathAware"), std::string::npos);
}

TEST(BuildConstants, HaveTheirForms)
{
    const std::string commit = launcher_commit;
    // An empty commit is accepted, and then the loop below has nothing to check. Otherwise it
    // takes 40 lower-case hexadecimal digits; capitals fail.
    EXPECT_TRUE(commit.empty() || commit.size() == 40) << commit;
    for (char c : commit)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << commit;
    const std::string date = launcher_build_date;
    ASSERT_EQ(date.size(), 10u) << date;
    for (size_t i = 0; i < date.size(); ++i) {
        // Positions 4 and 7 hold the hyphens of a year-month-day date. Only the form is checked:
        // 2000-99-99 would pass.
        if (i == 4 || i == 7)
            EXPECT_EQ(date[i], '-') << date;
        else
            EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << date;
    }
}
