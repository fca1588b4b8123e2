// The program's small pictures, drawn here from a few shapes so that no icon
// file has to be carried along. Shapes are given on a 16 x 16 grid and scaled to
// the picture's size; each pixel is sampled four times for smooth edges.
#include "app/Images.h"

#include "app/Ids.h"

#include "gui/Gui.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Shape = std::function<bool(double x, double y)>;

// Each colour packs alpha in the top byte and three 8-bit channels at shifts 16, 8 and 0, as blend
// reads them.
constexpr uint32_t Dark = 0xFF303540, White = 0xFFFFFFFF, Paper = 0xFFF8F8F8, Blue = 0xFF2F6FD0, DarkBlue = 0xFF1F4E9E,
                   LightBlue = 0xFFBFDDF7, Yellow = 0xFFF2C230, DarkYellow = 0xFFC99A1A, Green = 0xFF2E9E3E,
                   Red = 0xFFD03030, Gray = 0xFF8A8F99, LightGray = 0xFFC8CCD2, Orange = 0xFFE07B20,
                   Purple = 0xFF7A3FB0, Brown = 0xFF8B5A2B, Teal = 0xFF178A8A;

constexpr double Pi = 3.14159265358979323846;

// A square picture of size by size pixels, stored row by row, that starts fully transparent (0).
struct Canvas {
    int size;
    std::vector<uint32_t> pixels;
    explicit Canvas(int s) : size(s), pixels(static_cast<size_t>(s) * s, 0) {}

    void fill(const Shape& shape, uint32_t color) {
        // Grid units per pixel: at size 16 a pixel is one unit, and at 48 it is a third of a unit.
        const double scale = 16.0 / size;
        for (int py = 0; py < size; ++py)
            for (int px = 0; px < size; ++px) {
                int hits = 0;
                // Four samples at the quarter points give a coverage of 0, 0.25, 0.5, 0.75 or 1.
                // An edge through the middle of a pixel hits 2 of 4, so the colour blends at half
                // strength.
                for (double sy : {0.25, 0.75})
                    for (double sx : {0.25, 0.75})
                        if (shape((px + sx) * scale, (py + sy) * scale)) ++hits;
                // Pixels with no hit are left untouched, so a later shape paints over earlier ones
                // only where it reaches.
                if (hits) blend(pixels[static_cast<size_t>(py) * size + px], color, hits / 4.0);
            }
    }

    // Cuts a shape out of what is drawn.
    void erase(const Shape& shape) {
        // Erasing takes one sample at the pixel centre and does no blending, so a pixel is either
        // cleared to 0 or kept, and cut edges are hard.
        const double scale = 16.0 / size;
        for (int py = 0; py < size; ++py)
            for (int px = 0; px < size; ++px)
                if (shape((px + 0.5) * scale, (py + 0.5) * scale)) pixels[static_cast<size_t>(py) * size + px] = 0;
    }

    // Source over destination, straight alpha.
    static void blend(uint32_t& dst, uint32_t src, double coverage) {
        // sa is the source alpha scaled by coverage, and oa is the combined alpha of the over
        // operator. A full-alpha colour at 0.5 coverage over a transparent pixel gives oa 0.5 and
        // keeps the colour's own channels.
        double sa = ((src >> 24) / 255.0) * coverage, da = (dst >> 24) / 255.0;
        double oa = sa + da * (1 - sa);
        // With both sides transparent, nothing changes, and the division by oa below is never
        // reached.
        if (oa <= 0) return;
        auto channel = [&](int shift) {
            double s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
            // Each channel is averaged by its alpha weight and divided by oa, so the stored result
            // is straight, not premultiplied.
            return static_cast<uint32_t>(std::lround((s * sa + d * da * (1 - sa)) / oa)) << shift;
        };
        dst = (static_cast<uint32_t>(std::lround(oa * 255)) << 24) | channel(16) | channel(8) | channel(0);
    }
};

// The rectangle is half-open: it includes x0 and y0 and excludes x1 and y1, so rect(1, 1, 15, 15)
// covers 14 units each way.
Shape rect(double x0, double y0, double x1, double y1) {
    return [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}

Shape disc(double cx, double cy, double r) {
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

// A band of the given width centred on radius r: ring(8, 8, 5, 1.6) covers distances from 4.2 to
// 5.8.
Shape ring(double cx, double cy, double r, double width) {
    return [=](double x, double y) {
        double d = std::hypot(x - cx, y - cy);
        return d <= r + width / 2 && d >= r - width / 2;
    };
}

// Part of a ring between two angles (degrees, counter-clockwise from the right, y up).
Shape arc(double cx, double cy, double r, double width, double from, double to) {
    return [=](double x, double y) {
        double d = std::hypot(x - cx, y - cy);
        if (d > r + width / 2 || d < r - width / 2) return false;
        // Using cy - y flips the grid's downward y, so angles grow counter-clockwise. Negative
        // angles are moved into 0 to 360, so from and to must lie in that range with from <= to;
        // arc(..., 0, 180) is the upper half.
        double a = std::atan2(cy - y, x - cx) * 180 / Pi;
        if (a < 0) a += 360;
        return a >= from && a <= to;
    };
}

Shape line(double x0, double y0, double x1, double y1, double width) {
    return [=](double x, double y) {
        double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
        // The point is projected onto the segment and clamped to its ends, so the shape is a band
        // with round caps. A zero-length line becomes a disc around its start.
        double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= width / 2;
    };
}

Shape polygon(std::vector<std::pair<double, double>> p) {
    return [p](double x, double y) {
        bool inside = false;
        // Even-odd ray test: each edge that crosses a horizontal ray to the right of the point
        // flips inside. Because j starts at the last point, the closing edge is included.
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
            if ((p[i].second > y) != (p[j].second > y) &&
                x < (p[j].first - p[i].first) * (y - p[i].second) / (p[j].second - p[i].second) + p[i].first)
                inside = !inside;
        }
        return inside;
    };
}

// 3 x 5 letters for the language and list pictures.
const std::map<wchar_t, const char*>& glyphs() {
    // Each entry has three characters per row for five rows, with '#' marking a filled cell. The
    // map is built once, and characters missing from it draw nothing.
    static const std::map<wchar_t, const char*> g = {
        {L'A', ".#.#.#####.##.#"}, {L'B', "##.#.###.#.###."}, {L'C', ".###..#..#...##"}, {L'D', "##.#.##.##.###."},
        {L'E', "####..##.#..###"}, {L'F', "####..##.#..#.."}, {L'H', "#.##.#####.##.#"}, {L'I', "###.#..#..#.###"},
        {L'J', "..#..#..##.#.#."}, {L'K', "#.##.###.#.##.#"}, {L'M', "#.#####.##.##.#"}, {L'N', "##.#.##.##.##.#"},
        {L'O', ".#.#.##.##.#.#."}, {L'P', "##.#.###.#..#.."}, {L'S', ".###...#...###."}, {L'T', "###.#..#..#..#."},
        {L'U', "#.##.##.##.####"}, {L'V', "#.##.##.##.#.#."}, {L'W', "#.##.##.#####.#"}, {L'Y', "#.##.#.#..#..#."},
        {L'3', "##...#.##..###."}, {L'#', "#.####.####.#.#"}, {L'?', "##...#.#.....#."}, {L'<', "..#.#.#...#...#"},
        {L'>', "#...#...#.#.#.."}, {L'=', "...###...###..."}, {L'+', "....#.###.#...."},
    };
    return g;
}

// Text in 3 x 5 letters of `unit` grid units, centred on x, top at y.
Shape text(const std::wstring& s, double centreX, double top, double unit = 1.0) {
    // Each letter takes 4 units, 3 plus a gap, and the last gap is dropped. "PS" at unit 1 is 7
    // wide; centred on 8, left = floor(4.5) = 4, so the letters sit on whole grid units.
    double width = (static_cast<double>(s.size()) * 4 - 1) * unit;
    double left = std::floor(centreX - width / 2);
    return [=](double x, double y) {
        if (y < top || y >= top + 5 * unit || x < left) return false;
        // cell picks the letter, and col is the column within it; a col of 3 is the gap, which
        // draws nothing.
        int cell = static_cast<int>((x - left) / (4 * unit));
        if (cell >= static_cast<int>(s.size())) return false;
        int col = static_cast<int>((x - left - cell * 4 * unit) / unit), row = static_cast<int>((y - top) / unit);
        if (col > 2) return false;
        auto it = glyphs().find(s[static_cast<size_t>(cell)]);
        if (it == glyphs().end()) return false;
        const char* bits = it->second;
        size_t i = static_cast<size_t>(row * 3 + col);
        // The index is checked against the entry's length, so a short entry draws nothing past its
        // end.
        return i < std::char_traits<char>::length(bits) && bits[i] == '#';
    };
}

// ---- Building blocks ----------------------------------------------------------
void page(Canvas& c, double x0, double y0, double x1, double y1) {
    // A dark border one unit wide around a light sheet.
    c.fill(rect(x0, y0, x1, y1), Dark);
    c.fill(rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1), Paper);
}

void pageLines(Canvas& c, double x0, double y0, double x1, double y1, uint32_t color = Gray) {
    // Draws bars one unit high every 2.5 units while a whole bar still fits above y1. pageLines(c,
    // 8, 8, 13, 13) draws bars at 8 and 10.5, and stops at 13 because 14 > 13.
    for (double y = y0; y + 1 <= y1; y += 2.5) c.fill(rect(x0, y, x1, y + 1), color);
}

void magnifier(Canvas& c, uint32_t glass, uint32_t frame) {
    // The lens is filled first so the frame ring and the handle draw over its edge.
    c.fill(disc(6.5, 6.5, 4.2), glass);
    c.fill(ring(6.5, 6.5, 4.5, 1.8), frame);
    c.fill(line(9.8, 9.8, 14.5, 14.5, 2.6), frame);
}

void badge(Canvas& c, const std::wstring& top, const std::wstring& bottom, uint32_t background, uint32_t ink = White) {
    c.fill(rect(1, 1, 15, 15), background);
    // With no bottom text, the top line is centred vertically in rows 5.5 to 10.5; otherwise the
    // two lines start at rows 2 and 9.
    if (bottom.empty()) {
        c.fill(text(top, 8, 5.5), ink);
    } else {
        c.fill(text(top, 8, 2), ink);
        c.fill(text(bottom, 8, 9), ink);
    }
}

void letter(Canvas& c, const std::wstring& s, uint32_t background) {
    c.fill(rect(2, 2, 14, 14), background);
    // One letter at unit 2 is 6 by 10 units; starting at row 3, it fits inside the square from 2
    // to 14.
    c.fill(text(s, 8, 3, 2), White);
}

void arrowRight(Canvas& c, double x0, double x1, double y, uint32_t color) {
    // The shaft stops 2.5 units short of the tip, so it ends inside the head.
    c.fill(line(x0, y, x1 - 2.5, y, 2), color);
    c.fill(polygon({{x1, y}, {x1 - 4, y - 3.5}, {x1 - 4, y + 3.5}}), color);
}

void curvedArrow(Canvas& c, bool towardsLeft) {
    // The upper half of a ring around (8, 10). The head at x 3 or 13 sits on one end of the ring
    // and points down.
    c.fill(arc(8, 10, 5, 2.2, 0, 180), Blue);
    double end = towardsLeft ? 3 : 13;
    c.fill(polygon({{end - 3.5, 9}, {end + 3.5, 9}, {end, 13.5}}), Blue);
}

void floppy(Canvas& c) {
    c.fill(rect(1.5, 1.5, 14.5, 14.5), DarkBlue);
    c.fill(rect(4, 2, 12, 7), White);
    c.fill(rect(5, 10, 11, 14.5), LightGray);
    c.fill(rect(8.5, 11, 10, 14), Dark);
}

void shield(Canvas& c, uint32_t color) {
    c.fill(polygon({{8, 1}, {14, 3}, {13.5, 9}, {8, 15}, {2.5, 9}, {2, 3}}), color);
}

// Each case paints its shapes in order, so later fills lie over earlier ones.
void draw(int image, Canvas& c) {
    switch (image) {
    case IMG_SCAN:
        magnifier(c, LightBlue, Dark);
        break;
    case IMG_ALWAYS_ON_TOP: // a pin
        c.fill(line(7, 9, 2.5, 13.5, 1.4), Gray);
        c.fill(polygon({{5, 7}, {9, 11}, {13, 7}, {9, 3}}), Red);
        c.fill(disc(11, 5, 3.2), Red);
        break;
    case IMG_ABOUT:
        c.fill(disc(8, 8, 7.5), Blue);
        c.fill(rect(7, 3, 9, 5), White);
        c.fill(rect(7, 6.5, 9, 13), White);
        break;
    case IMG_HELP:
        c.fill(disc(8, 8, 7.5), Blue);
        c.fill(text(L"?", 8, 3, 2), White);
        break;
    case IMG_EXIT: // a door and the way out
        c.fill(rect(2, 1, 10, 15), Brown);
        c.fill(disc(8, 8.5, 0.9), Yellow);
        arrowRight(c, 7, 15.5, 8, Green);
        break;
    case IMG_IDENTIFY: // cross-hairs
        c.fill(ring(8, 8, 5, 1.6), Red);
        c.fill(rect(7.25, 0.5, 8.75, 5), Red);
        c.fill(rect(7.25, 11, 8.75, 15.5), Red);
        c.fill(rect(0.5, 7.25, 5, 8.75), Red);
        c.fill(rect(11, 7.25, 15.5, 8.75), Red);
        c.fill(disc(8, 8, 1.2), Dark);
        break;
    case IMG_FIND:
        magnifier(c, 0xFFFFF3B0, Dark);
        break;
    case IMG_FIND_NEXT:
        magnifier(c, 0xFFFFF3B0, Dark);
        c.fill(polygon({{10, 1}, {15.5, 4.5}, {10, 8}}), Green);
        break;
    case IMG_CLEAR: // an empty sheet
        page(c, 2.5, 1, 13.5, 15);
        c.fill(line(9, 9, 14, 14, 1.8), Red);
        c.fill(line(14, 9, 9, 14, 1.8), Red);
        break;
    case IMG_OPEN: // a folder
        // The folder's back is drawn first, then the front flap over it.
        c.fill(polygon({{1, 3}, {6, 3}, {7.5, 5}, {14, 5}, {14, 14}, {1, 14}}), DarkYellow);
        c.fill(polygon({{3.5, 7}, {15.5, 7}, {13.5, 14}, {1, 14}}), Yellow);
        break;
    case IMG_SAVE:
        floppy(c);
        break;
    case IMG_SAVE_WITH_STANDARD_CODE:
        floppy(c);
        // The disc at the lower right gets a small plus drawn over it.
        c.fill(disc(12.5, 12.5, 3.5), Green);
        c.fill(text(L"+", 12.5, 10), White);
        break;
    case IMG_CUT: // scissors
        c.fill(line(5.5, 10, 11.5, 1, 1.4), Gray);
        c.fill(line(10.5, 10, 4.5, 1, 1.4), Gray);
        c.fill(ring(4.5, 12, 2.5, 1.4), Red);
        c.fill(ring(11.5, 12, 2.5, 1.4), Red);
        break;
    case IMG_COPY:
        page(c, 1, 1, 10, 11);
        page(c, 6, 5, 15, 15);
        pageLines(c, 8, 8, 13, 13);
        break;
    case IMG_PASTE: // a clipboard
        c.fill(rect(1.5, 2, 11.5, 15), Brown);
        c.fill(rect(4, 0.5, 9, 3.5), Gray);
        page(c, 6, 6, 15, 15.5);
        pageLines(c, 8, 8.5, 13, 14);
        break;
    case IMG_UNDO:
        curvedArrow(c, true);
        break;
    case IMG_REDO:
        curvedArrow(c, false);
        break;
    case IMG_EXTERNAL_EDITOR: // out to another editor
        page(c, 1, 3, 10, 15);
        pageLines(c, 3, 6, 8, 13);
        c.fill(line(7, 9, 13.5, 2.5, 2), Green);
        c.fill(polygon({{15.5, 0.5}, {15.5, 6.5}, {9.5, 0.5}}), Green);
        break;
    case IMG_RELOAD_FROM_EXTERNAL_EDITOR: // back from it
        page(c, 6, 3, 15, 15);
        pageLines(c, 8, 6, 13, 13);
        c.fill(line(9, 9, 2.5, 2.5, 2), Blue);
        c.fill(polygon({{11, 11}, {11, 5}, {5, 11}}), Blue);
        break;
    case IMG_PLAYBACK:
        c.fill(polygon({{3.5, 1.5}, {14, 8}, {3.5, 14.5}}), Green);
        break;
    case IMG_RECORD:
        c.fill(disc(8, 8, 6), Red);
        break;
    case IMG_STOP:
        c.fill(rect(3, 3, 13, 13), Dark);
        break;
    case IMG_POWERSHELL:
        badge(c, L"PS", L"", DarkBlue);
        break;
    case IMG_POWERSHELL_CORE:
        badge(c, L"PS", L"CO", Dark);
        break;
    case IMG_JSHELL:
        badge(c, L"JSH", L"", Orange);
        break;
    case IMG_VBSCRIPT:
        badge(c, L"VBS", L"", Green);
        break;
    case IMG_JSCRIPT:
        badge(c, L"JS", L"", Yellow, Dark);
        break;
    case IMG_AUTOIT:
        badge(c, L"AU3", L"", Blue);
        break;
    case IMG_VBNET:
        badge(c, L"VB", L"NET", Purple);
        break;
    case IMG_CSHARP_FRAMEWORK:
        badge(c, L"CS", L"FW", Purple);
        break;
    case IMG_CSHARP:
        badge(c, L"CS", L"NET", Teal);
        break;
    case IMG_PYTHON:
        badge(c, L"PY", L"", 0xFF3776AB, Yellow);
        break;
    case IMG_ADDITIONAL_INFO: // a note with a plus: more in the source
        page(c, 2, 1, 12, 15);
        pageLines(c, 4, 4, 10, 12);
        c.fill(disc(11.5, 11.5, 4), Green);
        c.fill(rect(9, 11, 14, 12), White);
        c.fill(rect(11, 9, 12, 14), White);
        break;
    case IMG_COMPARE: // two screens side by side
        page(c, 0.5, 2, 7.5, 14);
        page(c, 8.5, 2, 15.5, 14);
        pageLines(c, 2, 4.5, 6, 12, Green);
        pageLines(c, 10, 4.5, 14, 12, Green);
        c.fill(rect(10, 7, 14, 8), Red);
        break;
    case IMG_CONSTANT:
        letter(c, L"C", Teal);
        break;
    case IMG_ENUMERATION:
        letter(c, L"E", DarkYellow);
        break;
    case IMG_METHOD:
        letter(c, L"M", Purple);
        break;
    case IMG_PROPERTY:
        letter(c, L"P", Blue);
        break;
    case IMG_CLASS: // three linked boxes
        c.fill(rect(5, 1, 11, 6), Orange);
        c.fill(rect(1, 10, 7, 15), Orange);
        c.fill(rect(9, 10, 15, 15), Orange);
        c.fill(line(8, 6, 4, 10, 1), Dark);
        c.fill(line(8, 6, 12, 10, 1), Dark);
        break;
    case IMG_USER_TOOL: // a wrench
        // The handle and head are drawn first; the two erases then cut the mouth and the hole back
        // to transparent.
        c.fill(line(2.5, 13.5, 9, 7, 2.6), Gray);
        c.fill(disc(11, 5, 4), Gray);
        c.erase(polygon({{11, 5}, {16, 0}, {16, 5}})); // the open mouth
        c.erase(disc(12.2, 3.8, 1.8));
        break;
    case IMG_SCRIPTING_HELP: // a help book
        c.fill(rect(2, 1, 14, 15), DarkBlue);
        c.fill(rect(12, 2, 13.5, 14), Paper);
        c.fill(text(L"?", 7, 3, 2), White);
        break;
    case IMG_COPY_ID:
        c.fill(rect(1.5, 2, 14.5, 15), Brown);
        c.fill(rect(5, 0.5, 11, 3.5), Gray);
        c.fill(rect(3, 5, 13, 14), Paper);
        c.fill(text(L"ID", 8, 7), DarkBlue);
        break;
    case IMG_COPY_AS_XML:
        page(c, 1, 1, 15, 15);
        c.fill(text(L"<>", 8, 5.5), Orange);
        break;
    case IMG_AMSI_SCAN_ON:
        shield(c, Green);
        c.fill(line(5, 8, 7.5, 10.5, 1.6), White);
        c.fill(line(7.5, 10.5, 11.5, 5, 1.6), White);
        break;
    case IMG_AMSI_SCAN_OFF:
        shield(c, Gray);
        c.fill(line(2, 14, 14, 2, 1.8), Red);
        break;
    // An unknown number leaves the canvas fully transparent.
    default:
        break;
    }
}

} // namespace

// Every image that LoadImages registers, in registration order. A number without a case in draw is
// registered as an empty picture.
const std::vector<int>& ImageNumbers() {
    static const std::vector<int> numbers = {IMG_SCAN,
                                             IMG_ALWAYS_ON_TOP,
                                             IMG_ABOUT,
                                             IMG_HELP,
                                             IMG_EXIT,
                                             IMG_IDENTIFY,
                                             IMG_FIND,
                                             IMG_FIND_NEXT,
                                             IMG_CLEAR,
                                             IMG_OPEN,
                                             IMG_SAVE,
                                             IMG_SAVE_WITH_STANDARD_CODE,
                                             IMG_CUT,
                                             IMG_COPY,
                                             IMG_PASTE,
                                             IMG_UNDO,
                                             IMG_REDO,
                                             IMG_EXTERNAL_EDITOR,
                                             IMG_RELOAD_FROM_EXTERNAL_EDITOR,
                                             IMG_PLAYBACK,
                                             IMG_RECORD,
                                             IMG_STOP,
                                             IMG_POWERSHELL,
                                             IMG_POWERSHELL_CORE,
                                             IMG_JSHELL,
                                             IMG_VBSCRIPT,
                                             IMG_JSCRIPT,
                                             IMG_AUTOIT,
                                             IMG_VBNET,
                                             IMG_CSHARP_FRAMEWORK,
                                             IMG_CSHARP,
                                             IMG_PYTHON,
                                             IMG_ADDITIONAL_INFO,
                                             IMG_COMPARE,
                                             IMG_CONSTANT,
                                             IMG_ENUMERATION,
                                             IMG_METHOD,
                                             IMG_PROPERTY,
                                             IMG_CLASS,
                                             IMG_USER_TOOL,
                                             IMG_SCRIPTING_HELP,
                                             IMG_COPY_ID,
                                             IMG_COPY_AS_XML,
                                             IMG_AMSI_SCAN_ON,
                                             IMG_AMSI_SCAN_OFF};
    return numbers;
}

// Draws at the requested pixel size; because the shapes use the 16-unit grid, any size gives the
// same picture scaled.
std::vector<uint32_t> DrawImage(int image, int size) {
    Canvas c(size);
    draw(image, c);
    return c.pixels;
}

void LoadImages() {
    for (int image : ImageNumbers()) {
        // IMG_COMPARE alone is drawn at 48 pixels, and every other image at 16.
        int size = image == IMG_COMPARE ? 48 : 16;
        // The temporary pixel vector lives only until the end of this statement.
        gui::AddImage(image, size, size, DrawImage(image, size).data());
    }
    // IMG_ADDITIONAL_INFO is also drawn at 32 pixels and added as a further size of the same
    // image.
    gui::AddImageSize(IMG_ADDITIONAL_INFO, 32, 32, DrawImage(IMG_ADDITIONAL_INFO, 32).data());
}
