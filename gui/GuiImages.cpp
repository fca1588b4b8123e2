// Fonts and images.
#include "gui/GuiInternal.h"

namespace gui {
using namespace detail;

namespace detail {

// Keeps numbered fonts and numbered images, the latter as GDI handles built from ARGB pixel
// arrays. LoadFont replaces a font under its number, and currentFont gives new controls either the
// font chosen with SetDefaultFont or, when none is loaded under that number, the system message
// font. AddImage makes an image's premultiplied bitmap and main icon and drops any earlier entry
// under the same number. AddImageSize then adds extra icons keyed by width, which ImageIconOfSize
// prefers when the width matches exactly. All lookups run under the shared lock.
std::map<int, HFONT> fonts;
std::map<int, Image> images;

namespace {
// The message font is created on first need and then reused.
HFONT messageFont = nullptr;
int defaultFont = -1;
} // namespace

HFONT currentFont() {
    Guard g(lock);
    // A default font number that was never loaded falls back to the message font.
    if (defaultFont >= 0) {
        auto it = fonts.find(defaultFont);
        if (it != fonts.end()) return it->second;
    }
    if (!messageFont) {
        NONCLIENTMETRICSW m{};
        m.cbSize = sizeof m;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
        messageFont = CreateFontIndirectW(&m.lfMessageFont);
    }
    return messageFont;
}

} // namespace detail

bool LoadFont(int font, const std::wstring& face, int points, bool highQuality, bool italic) {
    HDC dc = GetDC(nullptr);
    // A negative height asks for the character height in pixels. For example, 10 points at 96
    // pixels per inch gives -MulDiv(10, 96, 72) = -13.
    int height = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(nullptr, dc);
    HFONT f = CreateFontW(height, 0, 0, 0, FW_NORMAL, italic, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, highQuality ? ANTIALIASED_QUALITY : DEFAULT_QUALITY, DEFAULT_PITCH,
                          face.c_str());
    if (!f) return false;
    Guard g(lock);
    auto it = fonts.find(font);
    // A font already under this number is deleted before the new one takes its place.
    if (it != fonts.end()) DeleteObject(it->second);
    fonts[font] = f;
    return true;
}

HFONT FontHandle(int font) {
    Guard g(lock);
    auto it = fonts.find(font);
    return it == fonts.end() ? nullptr : it->second;
}

void SetDefaultFont(int font) {
    Guard g(lock);
    defaultFont = font;
}

namespace {
// A premultiplied DIB (for menus) and an icon of one ARGB picture.
bool makeImage(int width, int height, const uint32_t* argb, HBITMAP* premultiplied, HICON* icon) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    // A negative height makes the rows run top-down, so argb[0] is the top-left pixel.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bitsPre = nullptr;
    void* bitsStraight = nullptr;
    HBITMAP pre = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bitsPre, nullptr, 0);
    HBITMAP straight = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bitsStraight, nullptr, 0);
    if (!pre || !straight) {
        if (pre) DeleteObject(pre);
        if (straight) DeleteObject(straight);
        return false;
    }
    auto* p = static_cast<uint32_t*>(bitsPre);
    auto* s = static_cast<uint32_t*>(bitsStraight);
    for (int i = 0; i < width * height; ++i) {
        uint32_t c = argb[i];
        uint32_t a = c >> 24;
        s[i] = c;
        // Each color channel is scaled by alpha. For example, 0x80FF0000 has alpha 128 and red
        // 255, giving red 255 * 128 / 255 = 128 and so 0x80800000.
        uint32_t r = ((c >> 16) & 0xFF) * a / 255, g = ((c >> 8) & 0xFF) * a / 255, b = (c & 0xFF) * a / 255;
        p[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    // The icon is built from the straight-alpha bitmap. CreateIconIndirect copies the bitmaps, so
    // the mask and color bitmaps can be deleted right after.
    ICONINFO ii{TRUE, 0, 0, mask, straight};
    *icon = CreateIconIndirect(&ii);
    DeleteObject(mask);
    DeleteObject(straight);
    if (premultiplied)
        *premultiplied = pre;
    else
        DeleteObject(pre);
    return *icon != nullptr;
}
} // namespace

bool AddImage(int image, int width, int height, const uint32_t* argb) {
    HBITMAP pre = nullptr;
    HICON icon = nullptr;
    // Creation goes ahead when only the bitmap was made. The image is then stored without an icon
    // and false is returned.
    if (!makeImage(width, height, argb, &pre, &icon) && !pre) return false;
    Guard g(lock);
    auto it = images.find(image);
    if (it != images.end()) {
        DeleteObject(it->second.premultiplied);
        DestroyIcon(it->second.icon);
        // Replacing an image frees its old bitmap, its icon and every extra size, and the new
        // entry starts with no extra sizes.
        for (auto& [w, i] : it->second.sizes) DestroyIcon(i);
    }
    images[image] = Image{pre, icon, {}};
    return icon != nullptr;
}

bool AddImageSize(int image, int width, int height, const uint32_t* argb) {
    {
        Guard g(lock);
        // An unknown image is rejected before any bitmaps are built. The lock is not held while
        // they are made, so the image is checked again afterwards.
        if (!images.count(image)) return false;
    }
    HICON icon = nullptr;
    if (!makeImage(width, height, argb, nullptr, &icon)) return false;
    Guard g(lock);
    auto it = images.find(image);
    if (it == images.end()) {
        DestroyIcon(icon);
        return false;
    }
    auto old = it->second.sizes.find(width);
    if (old != it->second.sizes.end()) DestroyIcon(old->second);
    // Extra icons are keyed only by width, so a second picture of the same width replaces the
    // first.
    it->second.sizes[width] = icon;
    return true;
}

HICON ImageIconOfSize(int image, int size) {
    Guard g(lock);
    auto it = images.find(image);
    if (it == images.end()) return nullptr;
    auto s = it->second.sizes.find(size);
    // Without an exact width match, the main icon is returned.
    return s != it->second.sizes.end() ? s->second : it->second.icon;
}

HBITMAP ImageBitmap(int image) {
    Guard g(lock);
    auto it = images.find(image);
    return it == images.end() ? nullptr : it->second.premultiplied;
}

HICON ImageIcon(int image) {
    Guard g(lock);
    auto it = images.find(image);
    return it == images.end() ? nullptr : it->second.icon;
}

// Existence is judged by the icon, so an image stored with only a bitmap counts as missing.
bool ImageExists(int image) { return ImageIcon(image) != nullptr; }

} // namespace gui
