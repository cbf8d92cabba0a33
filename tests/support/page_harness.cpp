#include "page_harness.h"

#include "platform/path_rules.h"
#include "platform/text.h"
#include "screens/job_outcomes.h"
#include "input/gamepad_service.h"
#include "screens/screen.h"
#include "shell/gamepad_feed.h"
#include "host/window.h"
#include "update/rebuild.h"

#include <imgui_internal.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

// [SECTION] Item hooks
// [SECTION] Texts read back from the draw data
// [SECTION] Records
// [SECTION] Frames and input

static frame_record recording;  // filled by the hooks during a frame
static frame_record last_record;
static bool harness_started = false;

// -----------------------------------------------------------------------------
// [SECTION] Item hooks
// -----------------------------------------------------------------------------
// The library calls these from ItemAdd and the widgets because its test
// library imgui::imgui_test_hooks is built with IMGUI_ENABLE_TEST_ENGINE.

void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, ImGuiID id, const ImRect& bb, const ImGuiLastItemData* item_data)
{
    ImGuiWindow* window = ctx->CurrentWindow;
    if (window == nullptr || ImGui::FindWindowByID(id) != nullptr)
        return;  // a window registering itself: windows are read from the context after the frame
    recorded_item item;
    item.id = id;
    item.window = window->Name;
    item.min = bb.Min;
    item.max = bb.Max;
    const ImGuiItemFlags flags = item_data != nullptr ? item_data->ItemFlags : ctx->CurrentItemFlags;
    item.enabled = (flags & ImGuiItemFlags_Disabled) == 0;
    item.visible = bb.Overlaps(window->ClipRect);
    recording.items.push_back(item);
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext*, ImGuiID id, const char* label, ImGuiItemStatusFlags flags)
{
    if (label == nullptr)
        return;
    for (size_t i = recording.items.size(); i-- > 0;) {
        if (recording.items[i].id == id) {
            recording.items[i].inputable = (flags & ImGuiItemStatusFlags_Inputable) != 0;
            std::string text = label;
            recording.items[i].submitted = text;
            const size_t hidden = text.find("##");
            if (hidden != std::string::npos)
                text.erase(hidden);
            recording.items[i].label = text;
            return;
        }
    }
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID id)
{
    for (const recorded_item& item : recording.items)
        if (item.id == id)
            return item.label.c_str();
    return nullptr;
}

// -----------------------------------------------------------------------------
// [SECTION] Texts read back from the draw data
// -----------------------------------------------------------------------------
// ImFont::RenderText writes each visible glyph as four vertices carrying the
// glyph's own texture corners; a quad whose corners are exactly a baked
// glyph's is that glyph. Lines that lie wholly outside the clip rectangle are
// never written, so what is found here is what reaches the screen.

namespace {

struct glyph_key_less {
    bool operator()(const ImVec2& a, const ImVec2& b) const { return a.x != b.x ? a.x < b.x : a.y < b.y; }
};

struct known_glyph {
    const ImFontGlyph* glyph;
    const ImFontBaked* baked;
};

struct drawn_glyph {
    unsigned codepoint;
    ImU32 colour;
    float pen_x, top, size;  // layout position and font size, from the glyph's offsets
    float advance, space;    // scaled
    ImVec2 min, max;
    bool inside;
    bool inside_across;  // neither cut by nor past the clip rectangle's left and right edges
    float clip_right;
    int list;
};

void append_utf8(std::string& out, unsigned c)
{
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += (char)(0xE0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xF0 | (c >> 18));
        out += (char)(0x80 | ((c >> 12) & 0x3F));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}

std::map<ImVec2, known_glyph, glyph_key_less> baked_glyphs()
{
    std::map<ImVec2, known_glyph, glyph_key_less> glyphs;
    ImFontAtlasBuilder* builder = ImGui::GetIO().Fonts->Builder;
    if (builder == nullptr)
        return glyphs;
    for (int b = 0; b < builder->BakedPool.Size; ++b) {
        const ImFontBaked& baked = builder->BakedPool[b];
        if (baked.WantDestroy)
            continue;
        for (const ImFontGlyph& glyph : baked.Glyphs)
            if (glyph.Visible)
                glyphs[ImVec2(glyph.U0, glyph.V0)] = known_glyph{&glyph, &baked};
    }
    return glyphs;
}

std::vector<drawn_glyph> drawn_glyphs(const ImDrawData* data)
{
    const auto glyphs = baked_glyphs();
    std::vector<drawn_glyph> found;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        // The clip rectangle each vertex was drawn with, from the commands' indices.
        std::vector<const ImDrawCmd*> command_of(list->VtxBuffer.Size, nullptr);
        for (const ImDrawCmd& command : list->CmdBuffer) {
            if (command.UserCallback != nullptr)
                continue;
            for (unsigned i = 0; i < command.ElemCount; ++i) {
                const unsigned vertex = command.VtxOffset + list->IdxBuffer[command.IdxOffset + i];
                if (vertex < command_of.size())
                    command_of[vertex] = &command;
            }
        }
        const ImDrawVert* v = list->VtxBuffer.Data;
        for (int i = 0; i + 3 < list->VtxBuffer.Size;) {
            const auto at = glyphs.find(v[i].uv);
            if (at == glyphs.end() || command_of[i] == nullptr) {
                ++i;
                continue;
            }
            const ImFontGlyph& g = *at->second.glyph;
            // A label fitted into its frame (a button's) has its glyphs cut
            // on the processor: the far corners' texture coordinates move in
            // with the cut edges.
            const bool quad = v[i + 1].uv.y == g.V0 && v[i + 2].uv.x == v[i + 1].uv.x &&
                              v[i + 2].uv.y == v[i + 3].uv.y && v[i + 3].uv.x == g.U0 && v[i + 1].uv.x <= g.U1 &&
                              v[i + 1].uv.x > g.U0 && v[i + 2].uv.y <= g.V1 && v[i + 2].uv.y > g.V0 && g.Y1 > g.Y0 &&
                              g.X1 > g.X0;
            if (!quad) {
                ++i;
                continue;
            }
            const bool cut_right = v[i + 1].uv.x < g.U1;
            const bool cut_bottom = v[i + 2].uv.y < g.V1;
            const ImFontBaked& baked = *at->second.baked;
            const float scale =
                cut_bottom ? (v[i + 1].pos.x - v[i].pos.x) * (g.U1 - g.U0) / ((v[i + 1].uv.x - g.U0) * (g.X1 - g.X0))
                           : (v[i + 2].pos.y - v[i].pos.y) / (g.Y1 - g.Y0);
            const float space = baked.IndexAdvanceX.Size > ' ' ? baked.IndexAdvanceX[' '] : baked.FallbackAdvanceX;
            const ImVec4& clip = command_of[i]->ClipRect;
            drawn_glyph d;
            d.codepoint = g.Codepoint;
            d.colour = v[i].col;
            d.pen_x = v[i].pos.x - g.X0 * scale;
            d.top = v[i].pos.y - g.Y0 * scale;
            d.size = baked.Size * scale;
            d.advance = g.AdvanceX * scale;
            d.space = space * scale;
            d.min = v[i].pos;
            d.max = v[i + 2].pos;
            // A glyph is seen when its centre is: its quad carries a pixel of
            // padding around the outline.
            const ImVec2 centre((d.min.x + d.max.x) / 2, (d.min.y + d.max.y) / 2);
            d.inside = centre.x >= clip.x && centre.y >= clip.y && centre.x <= clip.z && centre.y <= clip.w &&
                       !cut_right && !cut_bottom;
            // The padding pixel may reach past the edge; more is the glyph's own.
            // (A glyph such as J reaches left of its pen position.)
            d.inside_across = !cut_right && centre.x >= clip.x && d.max.x <= clip.z + 1.5f;
            d.clip_right = clip.z;
            d.list = l;
            found.push_back(d);
            i += 4;
        }
    }
    return found;
}

// Glyphs in drawing order become lines: one colour, one line top, and each
// glyph where the previous one's advance (plus whole spaces) puts it.
std::vector<seen_text> lines_of(const std::vector<drawn_glyph>& glyphs)
{
    std::vector<seen_text> lines;
    const drawn_glyph* previous = nullptr;
    for (const drawn_glyph& g : glyphs) {
        bool continues = false;
        int spaces = 0;
        if (previous != nullptr && previous->list == g.list && previous->colour == g.colour &&
            std::fabs(previous->top - g.top) < 0.5f && std::fabs(previous->size - g.size) < 0.5f) {
            const float gap = g.pen_x - (previous->pen_x + previous->advance);
            if (gap > -0.5f && gap < 3.5f * g.space) {
                continues = true;
                spaces = gap > 0.5f ? (int)std::lround(gap / g.space) : 0;
                if (gap > 0.5f && spaces == 0)
                    spaces = 1;
            }
        }
        if (!continues) {
            seen_text line;
            line.colour = ImGui::ColorConvertU32ToFloat4(g.colour);
            line.min = g.min;
            line.max = g.max;
            line.whole = true;
            line.whole_across = true;
            line.clip_right = g.clip_right;
            line.draw_list = g.list;
            line.top = g.top;
            line.font_size = g.size;
            line.left = g.pen_x;
            lines.push_back(line);
        }
        seen_text& line = lines.back();
        line.text.append((size_t)spaces, ' ');
        append_utf8(line.text, g.codepoint);
        line.min = ImVec2(ImMin(line.min.x, g.min.x), ImMin(line.min.y, g.min.y));
        line.max = ImVec2(ImMax(line.max.x, g.max.x), ImMax(line.max.y, g.max.y));
        line.whole = line.whole && g.inside;
        line.whole_across = line.whole_across && g.inside_across;
        line.clip_right = ImMin(line.clip_right, g.clip_right);
        previous = &g;
    }
    return lines;
}

}  // namespace

// -----------------------------------------------------------------------------
// [SECTION] Records
// -----------------------------------------------------------------------------

const recorded_item* frame_record::item(const std::string& label) const
{
    for (const recorded_item& i : items)
        if (i.label == label || i.submitted == label)
            return &i;
    return nullptr;
}

const recorded_window* frame_record::window(const std::string& short_name) const
{
    for (const recorded_window& w : windows) {
        if (w.name == short_name)
            return &w;
        // Child windows are named "Parent/child_XXXXXXXX".
        const size_t slash = w.name.rfind('/');
        if (slash != std::string::npos && w.name.compare(slash + 1, short_name.size() + 1, short_name + "_") == 0)
            return &w;
    }
    return nullptr;
}

std::vector<seen_text> frame_record::paragraphs() const
{
    std::vector<seen_text> joined;
    for (const seen_text& line : lines) {
        const seen_text* above = joined.empty() ? nullptr : &joined.back();
        // The paragraph's last line is the one above when this one starts a font size lower.
        const bool follows =
            above != nullptr && above->draw_list == line.draw_list && std::fabs(above->left - line.left) < 1.0f &&
            std::fabs(line.top - (above->top + above->font_size)) < 1.0f &&
            std::fabs(above->font_size - line.font_size) < 0.5f && above->colour.x == line.colour.x &&
            above->colour.y == line.colour.y && above->colour.z == line.colour.z && above->colour.w == line.colour.w;
        if (!follows) {
            joined.push_back(line);
            continue;
        }
        seen_text& p = joined.back();
        p.text += " " + line.text;
        p.min = ImVec2(ImMin(p.min.x, line.min.x), ImMin(p.min.y, line.min.y));
        p.max = ImVec2(ImMax(p.max.x, line.max.x), ImMax(p.max.y, line.max.y));
        p.whole = p.whole && line.whole;
        p.whole_across = p.whole_across && line.whole_across;
        p.clip_right = ImMin(p.clip_right, line.clip_right);
        p.top = line.top;  // the next line follows this one
    }
    return joined;
}

seen_text frame_record::paragraph_with(const std::string& part) const
{
    for (const seen_text& p : paragraphs())
        if (p.text.find(part) != std::string::npos)
            return p;
    return seen_text();
}

std::string frame_record::describe() const
{
    std::string text;
    char buffer[160];
    for (const seen_text& p : paragraphs()) {
        snprintf(buffer, sizeof buffer, "  [%.0f,%.0f-%.0f,%.0f %s rgba(%.2f %.2f %.2f %.2f)] ", p.min.x, p.min.y,
                 p.max.x, p.max.y, p.whole ? "whole" : "clipped", p.colour.x, p.colour.y, p.colour.z, p.colour.w);
        text += buffer + p.text + "\n";
    }
    text += "  items:";
    for (const recorded_item& i : items)
        if (!i.label.empty())
            text += " \"" + i.label + "\"" + (i.enabled ? "" : "(disabled)") + (i.visible ? "" : "(hidden)");
    return text + "\n";
}

// -----------------------------------------------------------------------------
// [SECTION] Frames and input
// -----------------------------------------------------------------------------

static ImVec2 display_size;
static bool feeding_gamepad = false;

// Stands for the art's shader resource view: never dereferenced, only
// passed through the draw data as the image's texture.
static int art_stand_in = 0;

void show_art_in_frames(bool on)
{
    LauncherArt art;
    if (on) {
        art.view = reinterpret_cast<ID3D11ShaderResourceView*>(&art_stand_in);
        art.width = 1200.0f;
        art.height = 896.0f;
    }
    use_launcher_art_for_test(art);
}

// The bounds of the vertices drawn with the stand-in art texture.
static void find_art(const ImDrawData* data, frame_record& record)
{
    const ImTextureID art = (ImTextureID)(intptr_t)&art_stand_in;
    bool found = false;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& command : list->CmdBuffer) {
            if (command.UserCallback != nullptr || command.GetTexID() != art)
                continue;
            for (unsigned i = 0; i < command.ElemCount; ++i) {
                const ImVec2 p = list->VtxBuffer[command.VtxOffset + list->IdxBuffer[command.IdxOffset + i]].pos;
                record.art_min = found ? ImMin(record.art_min, p) : p;
                record.art_max = found ? ImMax(record.art_max, p) : p;
                found = true;
            }
        }
    }
}

ImVec2 client_size(ImVec2 outer, float dpi)
{
    // The frame's size at 96 dpi, scaled as a per-monitor aware window's frame is.
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    const float across = (float)(frame.right - frame.left) * dpi;
    const float down = (float)(frame.bottom - frame.top) * dpi;
    return ImVec2(std::floor(outer.x * dpi - across), std::floor(outer.y * dpi - down));
}

ImVec2 default_client_size(float dpi)
{
    return client_size(ImVec2(1120, 700), dpi);
}

std::string texts_cut_off(const frame_record& frame)
{
    std::string found;
    char buffer[200];
    const auto window_named = [&frame](const std::string& name) -> const recorded_window* {
        for (const recorded_window& w : frame.windows)
            if (w.name == name)
                return &w;
        return nullptr;
    };
    // A text box lays its lines out itself, across its whole frame: only its
    // lines tell whether they fit.
    const auto is_text_box = [&frame](const recorded_window& w) {
        for (const recorded_item& item : frame.items)
            if (item.inputable && w.child_id != 0 && item.id == w.child_id)
                return true;
        return false;
    };
    for (const seen_text& line : frame.lines) {
        const recorded_window* window = window_named(line.window);
        // A text box draws its lines inside its frame's padding.
        const float room = window == nullptr      ? 0.0f
                           : is_text_box(*window) ? window->work_right - ImGui::GetStyle().FramePadding.x
                                                  : window->work_right;
        // The glyphs' padding pixel may reach past the room's edge.
        const bool in_room = window == nullptr || line.max.x <= room + 2.0f;
        if (line.whole_across && in_room)
            continue;
        snprintf(buffer, sizeof buffer, "  %s (%.0f to %.0f, room to %.0f, shown to %.0f) in %s: ",
                 line.whole_across ? "past its room" : "cut at its edge", line.min.x, line.max.x, room, line.clip_right,
                 line.window.c_str());
        found += buffer + line.text + "\n";
    }
    for (const recorded_window& window : frame.windows) {
        if (window.content_right <= window.work_right + 1.0f || is_text_box(window))
            continue;
        snprintf(buffer, sizeof buffer, "  %s lays its items out to %.0f, past the right edge of its room %.0f:\n",
                 window.name.c_str(), window.content_right, window.work_right);
        found += buffer;
        // What reaches the edge: the lines (a line's glyphs past the clip
        // rectangle are never drawn) and the items that end near it or beyond.
        for (const seen_text& line : frame.lines) {
            if (line.window != window.name || line.max.x < window.work_right - line.font_size)
                continue;
            snprintf(buffer, sizeof buffer, "    line to %.0f: ", line.max.x);
            found += buffer + line.text + "\n";
        }
        for (const recorded_item& item : frame.items) {
            if (item.window != window.name || item.max.x <= window.work_right + 1.0f)
                continue;
            snprintf(buffer, sizeof buffer, "    item to %.0f: ", item.max.x);
            found += buffer + (item.label.empty() ? std::string("(no label)") : item.label) + "\n";
        }
    }
    return found;
}

void feed_gamepad_in_frames(bool on)
{
    feeding_gamepad = on;
    // The window taken as in front, as the frame loop tells the service.
    set_gamepad_interface_in_front(on);
}

std::string start_page_harness(float dpi, ImVec2 display)
{
    if (harness_started)
        return "the page harness is already running";
    wchar_t windows_folder[MAX_PATH] = {};
    GetWindowsDirectoryW(windows_folder, MAX_PATH);
    const std::wstring font = path_join(path_join(windows_folder, L"Fonts"), L"segoeui.ttf");
    if (GetFileAttributesW(font.c_str()) == INVALID_FILE_ATTRIBUTES)
        return "no TrueType font at " + wide_to_utf8(font) + " (the test prefix puts DejaVu Sans there)";

    dpi_scale = dpi;
    create_interface_library();
    ImGuiIO& io = ImGui::GetIO();
    // As the Direct3D 11 backend declares: glyphs are baked on demand at each
    // size the pages push, and this harness answers the texture requests.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures | ImGuiBackendFlags_RendererHasVtxOffset;
    // Room for every glyph from the start: a repack in the middle of a frame
    // would move glyphs already drawn in it.
    io.Fonts->TexMinWidth = 2048;
    io.Fonts->TexMinHeight = 2048;
    GImGui->TestEngineHookItems = true;
    display_size = display;
    harness_started = true;
    last_record = frame_record();
    return std::string();
}

void stop_page_harness()
{
    if (!harness_started)
        return;
    ImGui::DestroyContext();
    show_art_in_frames(false);
    harness_started = false;
}

// The renderer's half of the texture protocol, without a device.
static void answer_texture_requests(ImDrawData* data)
{
    if (data->Textures == nullptr)
        return;
    static intptr_t next_id = 1;
    for (ImTextureData* texture : *data->Textures) {
        if (texture->Status == ImTextureStatus_WantCreate) {
            texture->SetTexID((ImTextureID)next_id++);
            texture->SetStatus(ImTextureStatus_OK);
        } else if (texture->Status == ImTextureStatus_WantUpdates) {
            texture->SetStatus(ImTextureStatus_OK);
        } else if (texture->Status == ImTextureStatus_WantDestroy && texture->UnusedFrames > 0) {
            texture->SetTexID(ImTextureID_Invalid);
            texture->SetStatus(ImTextureStatus_Destroyed);
        }
    }
}

frame_record run_frame()
{
    IM_ASSERT(harness_started);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = display_size;
    io.DeltaTime = 1.0f / 60.0f;
    recording = frame_record();

    // The frame loop's outcome step, then the frame.
    take_job_outcomes();
    // Frames that feed no pad see none.
    PadFrame pad;
    if (feeding_gamepad) {
        GamepadSnapshot snapshot;
        const bool connected = get_gamepad_snapshot(snapshot);
        pad = feed_gamepad_snapshot(snapshot, connected, true);
    }
    ImGui::NewFrame();
    draw_screen(pad);
    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();

    for (ImGuiWindow* window : GImGui->Windows) {
        if (!window->Active || window->Hidden)
            continue;
        recorded_window w;
        w.name = window->Name;
        w.min = window->Pos;
        w.max = ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
        w.scroll_y = window->Scroll.y;
        w.scroll_max_y = window->ScrollMax.y;
        w.content_right = window->DC.CursorMaxPos.x;
        w.work_right = window->WorkRect.Max.x;
        w.clip_right = window->InnerClipRect.Max.x;
        w.child_id = window->ChildId;
        recording.windows.push_back(w);
    }
    recording.lines = lines_of(drawn_glyphs(data));
    for (seen_text& line : recording.lines) {
        const ImDrawList* list = data->CmdLists[line.draw_list];
        for (ImGuiWindow* window : GImGui->Windows)
            if (window->DrawList == list)
                line.window = window->Name;
    }
    find_art(data, recording);
    answer_texture_requests(data);
    last_record = recording;
    return last_record;
}

frame_record scroll_window_to(const std::string& short_name, float y)
{
    const recorded_window* found = last_record.window(short_name);
    ImGuiWindow* window = found != nullptr ? ImGui::FindWindowByName(found->name.c_str()) : nullptr;
    if (window != nullptr)
        ImGui::SetScrollY(window, y);
    run_frame();
    return run_frame();
}

frame_record run_frames(int count)
{
    for (int i = 1; i < count; ++i)
        run_frame();
    return run_frame();
}

const frame_record& last_frame()
{
    return last_record;
}

std::string click_item(const std::string& label, frame_record& record)
{
    const recorded_item* item = last_record.item(label);
    if (item == nullptr)
        return "no item \"" + label + "\" in the last frame:\n" + last_record.describe();
    if (!item->visible)
        return "the item \"" + label + "\" lies outside its window's visible area";
    const ImVec2 centre((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2);
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(centre.x, centre.y);
    run_frame();
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    run_frame();
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    record = run_frame();
    return std::string();
}

frame_record press_key(ImGuiKey key)
{
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(key, true);
    run_frame();
    io.AddKeyEvent(key, false);
    return run_frame();
}

frame_record type_text(const std::string& utf8)
{
    ImGui::GetIO().AddInputCharactersUTF8(utf8.c_str());
    return run_frame();
}
