// Exercises each dependency of the prefix for real under Wine: libzip with
// zlib's deflate, SDL3's virtual gamepad, one Dear ImGui frame, BLAKE3's
// run-time dispatch, and GoogleTest and GoogleMock themselves.

#include <SDL3/SDL.h>
#include <blake3.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Writes a one-entry deflated archive into memory and returns its bytes.
Bytes write_archive(const std::string& name, const std::string& content)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. Each
    // null case is therefore branched on by hand, and a failure reaches the caller as an empty
    // vector.
    EXPECT_NE(target, nullptr) << zip_error_strerror(&error);
    if (!target)
        return {};
    zip_source_keep(target);  // survives zip_close, so the written bytes can be read back
    zip_t* archive = zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr) << zip_error_strerror(&error);
    Bytes bytes;
    if (archive) {
        // The 0 means libzip neither copies nor frees the data, so content has to stay alive until
        // zip_close, which is when the deflating happens.
        zip_source_t* entry = zip_source_buffer(archive, content.data(), content.size(), 0);
        // A successful add hands entry over to the archive, so it is not freed here.
        const zip_int64_t index = zip_file_add(archive, name.c_str(), entry, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(index, 0) << zip_strerror(archive);
        EXPECT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9), 0);
        // Closing writes the archive into target and gives up the archive's own reference to it;
        // the one added by zip_source_keep remains.
        EXPECT_EQ(zip_close(archive), 0) << zip_strerror(archive);

        EXPECT_EQ(zip_source_open(target), 0);
        // The end position is the archive's length; it sizes the vector before the rewind and the
        // single read.
        zip_source_seek(target, 0, SEEK_END);
        bytes.resize(static_cast<size_t>(zip_source_tell(target)));
        zip_source_seek(target, 0, SEEK_SET);
        EXPECT_EQ(zip_source_read(target, bytes.data(), bytes.size()), static_cast<zip_int64_t>(bytes.size()));
        zip_source_close(target);
    }
    zip_source_free(target);
    return bytes;
}

TEST(Libzip, DeflatedEntryRoundTripsThroughMemory)
{
    const std::string content(4096, 'q');
    const Bytes bytes = write_archive("dir/entry.txt", content);
    // Fatal, since the next line reads four bytes from the front.
    ASSERT_FALSE(bytes.empty());
    // A local file header comes first when there is an entry; an archive without entries would
    // begin with the end record, 50 4b 05 06.
    EXPECT_THAT(Bytes(bytes.begin(), bytes.begin() + 4), testing::ElementsAre(0x50, 0x4b, 0x03, 0x04));

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    ASSERT_NE(source, nullptr);
    // ZIP_CHECKCONS adds stricter consistency checks on the archive's headers. The source only
    // borrows bytes, which must outlive the archive.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(archive, nullptr) << zip_error_strerror(&error);
    ASSERT_EQ(zip_get_num_entries(archive, 0), 1);

    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(archive, 0, 0, &stat), 0);
    EXPECT_STREQ(stat.name, "dir/entry.txt");
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
    EXPECT_EQ(stat.size, content.size());
    EXPECT_LT(stat.comp_size, stat.size / 10);  // a run of one letter deflates to almost nothing

    zip_file_t* file = zip_fopen_index(archive, 0, 0);
    ASSERT_NE(file, nullptr) << zip_strerror(archive);
    // One byte more than expected: an entry that unpacked too long would give got = 4097 instead
    // of being cut to a matching 4096.
    std::string read(content.size() + 1, '\0');
    const zip_int64_t got = zip_fread(file, &read[0], read.size());
    zip_fclose(file);
    // Checked before the resize, because zip_fread returns -1 on error and the cast would turn
    // that into a huge size.
    ASSERT_EQ(got, static_cast<zip_int64_t>(content.size()));
    read.resize(static_cast<size_t>(got));
    EXPECT_EQ(read, content);
    zip_discard(archive);
}

TEST(Libzip, GarbageIsNotAnArchive)
{
    // Nine letters, then 55 zero bytes: long enough to hold a 22-byte end record, but with no
    // signature to find.
    static const unsigned char garbage[64] = {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'};
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(garbage, sizeof garbage, 0, &error);
    ASSERT_NE(source, nullptr);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    EXPECT_EQ(archive, nullptr);
    EXPECT_EQ(zip_error_code_zip(&error), ZIP_ER_NOZIP);
    // Only a successful open takes over the source, so after the expected failure it still has to
    // be freed here.
    if (archive)
        zip_discard(archive);
    else
        zip_source_free(source);
}

TEST(Sdl3, VirtualPs5PadOpensAsGamepadAndReportsButtons)
{
    ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();

    SDL_VirtualJoystickDesc desc;
    // Zeroes the struct and records its size as the version, so it has to run before any field is
    // set.
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    // SDL works out the gamepad type from the vendor and product IDs; the PS5 check below depends
    // on this pair.
    desc.vendor_id = 0x054C;
    desc.product_id = 0x0CE6;
    // With the full standard counts, the joystick's raw indices line up with the SDL_GAMEPAD_
    // enumerators, which the setters below use as indices.
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = "deps check pad";
    const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    ASSERT_NE(id, 0u) << SDL_GetError();
    EXPECT_TRUE(SDL_IsGamepad(id));

    SDL_Gamepad* pad = SDL_OpenGamepad(id);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    EXPECT_EQ(SDL_GetGamepadType(pad), SDL_GAMEPAD_TYPE_PS5);

    SDL_Joystick* joystick = SDL_GetGamepadJoystick(pad);
    EXPECT_FALSE(SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_SOUTH));
    ASSERT_TRUE(SDL_SetJoystickVirtualButton(joystick, SDL_GAMEPAD_BUTTON_SOUTH, true)) << SDL_GetError();
    ASSERT_TRUE(SDL_SetJoystickVirtualAxis(joystick, SDL_GAMEPAD_AXIS_LEFTX, SDL_JOYSTICK_AXIS_MAX)) << SDL_GetError();
    // The virtual setters only store the new values; they show up in the gamepad's state after an
    // update.
    SDL_UpdateGamepads();
    EXPECT_TRUE(SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_SOUTH));
    EXPECT_EQ(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTX), SDL_JOYSTICK_AXIS_MAX);

    SDL_CloseGamepad(pad);
    EXPECT_TRUE(SDL_DetachVirtualJoystick(id)) << SDL_GetError();
    SDL_Quit();
}

TEST(Imgui, FrameWithTextProducesGeometry)
{
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // No settings file is read or written, so an earlier run's window layout cannot affect this
    // one.
    io.IniFilename = nullptr;
    // No platform backend fills in the display size, and NewFrame needs a valid one.
    io.DisplaySize = ImVec2(320, 240);
    // No renderer backend here, so the atlas is built the pre-1.92 way.
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_GT(width, 0);

    // A new window is measured on its first frame and drawn from the second.
    for (int frame = 0; frame < 2; ++frame) {
        ImGui::NewFrame();
        ImGui::Begin("deps check");
        ImGui::TextUnformatted("Quillmar");
        ImGui::End();
        ImGui::Render();
    }
    // The draw data belongs to the context and is valid only until the next NewFrame, so it is
    // checked before the context is destroyed.
    const ImDrawData* draw = ImGui::GetDrawData();
    ASSERT_NE(draw, nullptr);
    EXPECT_GT(draw->CmdListsCount, 0);
    EXPECT_GT(draw->TotalVtxCount, 0);
    ImGui::DestroyContext(context);
}

// Not in blake3.h: the library's own choice of how many inputs one SIMD call
// hashes. Every x86-64 CPU has SSE2, so anything below 4 means the dispatcher
// fell back to the portable code.
extern "C" size_t blake3_simd_degree(void);

std::string blake3_hex(const std::string& bytes, size_t piece)
{
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    for (size_t at = 0; at < bytes.size(); at += piece)
        blake3_hasher_update(&hasher, bytes.data() + at, std::min(piece, bytes.size() - at));
    unsigned char digest[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&hasher, digest, sizeof digest);
    std::string hex;
    char pair[3];
    for (unsigned char byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

TEST(Blake3, DispatchesToSimdCode)
{
    EXPECT_STREQ(blake3_version(), BLAKE3_VERSION_STRING);
    EXPECT_GE(blake3_simd_degree(), 4u);
    std::printf("BLAKE3 %s, SIMD degree %u\n", blake3_version(), (unsigned)blake3_simd_degree());
}

TEST(Blake3, KnownDigests)
{
    // From Debian's b3sum.
    EXPECT_EQ(blake3_hex("", 1), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
    EXPECT_EQ(blake3_hex("abc", 1), "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
    // 64 KiB of bytes i % 251: in one piece, many chunks go through the
    // widest SIMD path at once; a byte at a time, through the single-block one.
    std::string bytes(65536, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (char)(i % 251);
    const char* const digest_64_kib = "68d647e619a930e7b1082f74f334b0c65a315725569bdc123f0ee11881717bfe";
    EXPECT_EQ(blake3_hex(bytes, bytes.size()), digest_64_kib);
    EXPECT_EQ(blake3_hex(bytes, 1), digest_64_kib);
}

}  // namespace
