// What only the X11 backend does: the X server is asked what the windows really are.
#include "forms/application.h"
#include "forms/errors.h"
#include "forms/form.h"
#include "forms/numbers.h"
#include "forms/text.h"
#include "forms/timer.h"
#include "temp_folder.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include "forms/x11/display.h"
#include "forms/x11/image_files.h"
#include "forms/x11/native.h"
#include "forms/x11/properties.h"
#include "forms/winapi_x11/region.h"
#include "forms/x11/resources.h"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <ostream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// Counts the program's allocations, so that a test can tell that a tick makes none.
namespace {
int allocations = 0;
}

// Every form of new and delete that the library would pair, so that none meets another's; out of
// line, so that the compiler does not pair an inlined malloc or free with the other and complain.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void* operator new[](std::size_t size)
{
    return operator new(size);
}

[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}

[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr float Twips = 15;
constexpr forms::Color NoColor = 0xFFFFFFFF;  // what Point answers outside the client area
constexpr forms::Color Back = 0x336699;
constexpr forms::Color Outline = 0xFFF8F8;
constexpr forms::Color Fill = 0x010203;

// A copy of this test program started with this variable set writes what it learns about
// itself to the file it names and ends, before any test runs.
constexpr char ProbeVariable[] = "FORMS_X11_PROBE_REPORT";

[[maybe_unused]] const bool probing = [] {
    const char* report = std::getenv(ProbeVariable);
    if (!report)
        return false;
    std::string text;
    for (const auto& ask : std::vector<std::function<std::string()>>{
             [] { return forms::ToAnsi(forms::App.Path()); }, [] { return forms::ToAnsi(forms::App.EXEName()); },
             [] { return std::string(forms::App.PrevInstance() ? "1" : "0"); }}) {
        try {
            text += ask();
        } catch (const forms::Error&) {
            text += "error";
        }
        text += "\n";
    }
    WriteFileBytes(forms::FromAnsi(report), text);
    std::_Exit(0);
}();

Display* Server()
{
    return forms::x11::Connection();
}

// Every request the backend has made is carried out, and every event it caused has arrived.
void Settle()
{
    XSync(Server(), False);
}

Window IdOf(forms::Form& form)
{
    return form.hWnd()->id;
}

forms::FormDefinition Definition(int width, int height, float left = 0, float top = 0)
{
    forms::FormDefinition d;
    d.BorderStyle = forms::BorderNone;
    d.ClientWidth = static_cast<float>(width) * Twips;
    d.ClientHeight = static_cast<float>(height) * Twips;
    d.Left = left * Twips;
    d.Top = top * Twips;
    d.ScaleMode = forms::ScalePixels;
    d.FillStyle = forms::FillSolid;
    d.BackColor = Back;
    d.ShowInTaskbar = false;
    return d;
}

// 3 x 2 pixels, smaller than every client area here, so the background shows beside it.
const std::vector<forms::Color> PictureColors = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xFFF8F8, 0x000001};

forms::Picture TestPicture()
{
    return forms::Picture::FromPixels(3, 2, PictureColors);
}

forms::Color Bare(int x, int y)
{
    return x < 3 && y < 2 ? PictureColors[static_cast<std::size_t>(y * 3 + x)] : Back;
}

bool Viewable(Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(Server(), window, &attributes) && attributes.map_state == IsViewable;
}

// Shows the form and waits until it is on the screen and painted.
void ShowAndPaint(forms::Form& form)
{
    form.Show();
    const auto end = Clock::now() + milliseconds(3000);
    while (!Viewable(IdOf(form)) && Clock::now() < end)
        std::this_thread::sleep_for(milliseconds(5));
    Settle();
    forms::DoEvents();
    Settle();
}

// The window's pixels as the server shows them, in the run time's colours.
std::vector<forms::Color> OnScreen(forms::Form& form, int width, int height)
{
    Settle();
    XImage* image = XGetImage(Server(), IdOf(form), 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    std::vector<forms::Color> colors;
    if (!image) {
        ADD_FAILURE() << "cannot read the window";
        return colors;
    }
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        const int shift = std::countr_zero(mask);
        return static_cast<forms::Color>((pixel & mask) >> shift) & 0xFFu;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            colors.push_back(channel(pixel, image->red_mask) | channel(pixel, image->green_mask) << 8 |
                             channel(pixel, image->blue_mask) << 16);
        }
    XDestroyImage(image);
    return colors;
}

std::vector<forms::Color> Points(forms::Form& form, int width, int height)
{
    std::vector<forms::Color> colors;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            colors.push_back(form.Point(static_cast<float>(x), static_cast<float>(y)));
    return colors;
}

std::vector<unsigned long> Property(Window window, const char* name, Atom type)
{
    return forms::x11::Property32(Server(), window, XInternAtom(Server(), name, False), type);
}

bool Has(const std::vector<unsigned long>& items, const char* atomName)
{
    const Atom atom = XInternAtom(Server(), atomName, False);
    return std::find(items.begin(), items.end(), atom) != items.end();
}

// Pumps the event loop until `done` holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, milliseconds time = milliseconds(1000))
{
    const auto end = Clock::now() + time;
    while (!done() && Clock::now() < end) {
        forms::DoEvents();
        std::this_thread::sleep_for(milliseconds(2));
    }
    return done();
}

class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        Set(value);
    }
    ~ScopedVariable() { Set(old_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void Set(const std::optional<std::string>& value) const
    {
        if (value)
            setenv(name_, value->c_str(), 1);
        else
            unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

// ---- Pictures and the persistent image ----

// A .bmp file as a writer of the format lays it out, rows bottom-up unless `topDown`.
std::vector<unsigned char> BmpFile(int width, int height, int bits, bool topDown, const std::vector<forms::Color>& colors)
{
    const int rowBytes = (width * bits + 31) / 32 * 4;
    const int pixelStart = 14 + 40;
    std::vector<unsigned char> file(static_cast<std::size_t>(pixelStart + rowBytes * height), 0xEE);
    const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, static_cast<std::uint32_t>(file.size()), 4);
    put(6, 0, 4);
    put(10, pixelStart, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(topDown ? -height : height), 4);
    put(26, 1, 2);
    put(28, static_cast<std::uint32_t>(bits), 2);
    put(30, 0, 4);
    for (std::size_t at = 34; at < 54; ++at)
        file[at] = 0;
    for (int y = 0; y < height; ++y) {
        const int row = topDown ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            const forms::Color c = colors[static_cast<std::size_t>(y * width + x)];
            const auto at = static_cast<std::size_t>(pixelStart + row * rowBytes + x * bits / 8);
            file[at] = static_cast<unsigned char>(c >> 16);     // blue
            file[at + 1] = static_cast<unsigned char>(c >> 8);  // green
            file[at + 2] = static_cast<unsigned char>(c);       // red
        }
    }
    return file;
}

TEST(X11Bitmaps, ReadRowsInEitherOrderWithTheirPaddingAndTheirColoursInPlace)
{
    const std::vector<forms::Color> colors = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xABCDEF, 0x000001};
    const struct {
        const char* what;
        int bits;
        bool topDown;
    } cases[] = {{"24 bits, bottom-up, rows padded by 3 bytes", 24, false},
                 {"24 bits, top-down", 24, true},
                 {"32 bits, bottom-up", 32, false}};
    for (const auto& c : cases) {
        const auto file = BmpFile(3, 2, c.bits, c.topDown, colors);
        const forms::x11::BitmapPixels bitmap = forms::x11::ReadBmp(file);
        ASSERT_EQ(bitmap.Width(), 3) << c.what;
        ASSERT_EQ(bitmap.Height(), 2) << c.what;
        std::vector<forms::Color> read;
        for (std::int32_t y = 0; y < 2; ++y)
            for (std::int32_t x = 0; x < 3; ++x)
                read.push_back(bitmap.At(x, y));
        EXPECT_EQ(read, colors) << c.what;
    }
}

TEST(X11Bitmaps, RefuseWhatTheyCannotRead)
{
    const std::vector<forms::Color> colors(4, 0x102030);
    auto notBm = BmpFile(2, 2, 24, false, colors);
    notBm[1] = 'A';
    auto paletted = BmpFile(2, 2, 24, false, colors);
    paletted[28] = 8;
    auto compressed = BmpFile(2, 2, 24, false, colors);
    compressed[30] = 1;
    auto cut = BmpFile(2, 2, 24, false, colors);
    cut.resize(cut.size() - 1);
    std::vector<unsigned char> empty;
    for (const auto* file : {&notBm, &paletted, &compressed, &cut, &empty})
        EXPECT_THROW(forms::x11::ReadBmp(*file), forms::Error);
}

TEST(X11Bitmaps, TheFaceResourceIsThePictureOfTheFaceWindow)
{
    forms::FormDefinition d = Definition(150, 225);
    d.Picture = L"FACE";
    d.AutoRedraw = true;
    forms::Form form(d);
    EXPECT_EQ(form.Picture().Width(), 150);
    EXPECT_EQ(form.Picture().Height(), 226) << "a row more than the window shows";
    EXPECT_EQ(form.Point(0, 0), 0u) << "cut away: pure black";
    EXPECT_EQ(form.Point(149, 224), 0u);
    // Skin: more red than blue, which a mix-up of the channels would turn round.
    const forms::Color cheek = form.Point(75, 130);
    EXPECT_GT(cheek & 0xFF, (cheek >> 16) & 0xFF) << std::hex << cheek;
}

// A one-image .ico of 4 bits a pixel: 16 palette entries, the colour bits, then the mask.
std::vector<unsigned char> IcoFile(int width, int height, const std::vector<int>& indices, const std::vector<bool>& clear,
                                   const std::vector<forms::Color>& palette)
{
    const int colorRow = (width * 4 + 31) / 32 * 4, maskRow = (width + 31) / 32 * 4;
    const int imageSize = 40 + 16 * 4 + (colorRow + maskRow) * height;
    std::vector<unsigned char> file(static_cast<std::size_t>(6 + 16 + imageSize), 0);
    const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    };
    put(2, 1, 2);  // an icon
    put(4, 1, 2);  // one image
    file[6] = static_cast<unsigned char>(width);
    file[7] = static_cast<unsigned char>(height);
    file[8] = 16;
    put(10, 1, 2);
    put(12, 4, 2);
    put(14, static_cast<std::uint32_t>(imageSize), 4);
    put(18, 22, 4);
    const std::size_t image = 22;
    put(image, 40, 4);
    put(image + 4, static_cast<std::uint32_t>(width), 4);
    put(image + 8, static_cast<std::uint32_t>(height * 2), 4);
    put(image + 12, 1, 2);
    put(image + 14, 4, 2);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::size_t at = image + 40 + i * 4;
        file[at] = static_cast<unsigned char>(palette[i] >> 16);
        file[at + 1] = static_cast<unsigned char>(palette[i] >> 8);
        file[at + 2] = static_cast<unsigned char>(palette[i]);
    }
    const std::size_t colors = image + 40 + 64, mask = colors + static_cast<std::size_t>(colorRow * height);
    for (int y = 0; y < height; ++y) {
        const auto row = static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const auto i = static_cast<std::size_t>(y * width + x);
            const std::size_t at = colors + row * static_cast<std::size_t>(colorRow) + static_cast<std::size_t>(x / 2);
            file[at] = static_cast<unsigned char>(file[at] | indices[i] << (x % 2 == 0 ? 4 : 0));
            if (clear[i])
                file[mask + row * static_cast<std::size_t>(maskRow) + static_cast<std::size_t>(x / 8)] |=
                    static_cast<unsigned char>(0x80 >> (x % 8));
        }
    }
    return file;
}

TEST(X11Icons, GiveOpaquePaletteColoursAndClearMaskedPixels)
{
    std::vector<forms::Color> palette(16, 0);
    palette[1] = 0x0000FF;  // red
    palette[2] = 0xFF8000;  // blue with some green
    palette[15] = 0xFFFFFF;
    // 3 x 2: odd width, so the rows are padded; the last pixel of each row is masked.
    const auto file = IcoFile(3, 2, {1, 2, 15, 2, 1, 1}, {false, false, true, false, false, true}, palette);
    const auto icons = forms::x11::DecodeIcons(file);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].width, 3);
    EXPECT_EQ(icons[0].height, 2);
    EXPECT_EQ(icons[0].argb,
              (std::vector<std::uint32_t>{0xFFFF0000, 0xFF0080FF, 0x00000000, 0xFF0080FF, 0xFFFF0000, 0x00000000}));

    auto cut = file;
    cut.resize(cut.size() - 4);
    EXPECT_TRUE(forms::x11::DecodeIcons(cut).empty()) << "an image cut short";
    EXPECT_TRUE(forms::x11::DecodeIcons(std::vector<unsigned char>{0, 0, 2, 0, 0, 0}).empty()) << "a cursor file";
}

TEST(X11Icons, TheWindowCarriesTheIconResourceAsNetWmIcon)
{
    forms::FormDefinition d = Definition(5, 4);
    d.Icon = L"EYES";
    forms::Form form(d);
    const auto cardinals = Property(IdOf(form), "_NET_WM_ICON", XA_CARDINAL);
    const forms::x11::Resource* resource = forms::x11::FindResource(L"EYES");
    ASSERT_NE(resource, nullptr);
    const auto icons = forms::x11::DecodeIcons({resource->bytes, resource->size});
    ASSERT_EQ(icons.size(), 1u);
    ASSERT_EQ(cardinals.size(), 2u + 32 * 32);
    EXPECT_EQ(cardinals[0], 32u);
    EXPECT_EQ(cardinals[1], 32u);
    EXPECT_TRUE(std::equal(icons[0].argb.begin(), icons[0].argb.end(), cardinals.begin() + 2));
    EXPECT_EQ(cardinals[2] >> 24, 0u) << "the corner is masked out";
    EXPECT_EQ(cardinals[2 + 16 * 32 + 8] >> 24, 0xFFu) << "an eye is opaque";

    forms::FormDefinition none = Definition(5, 4);
    none.Icon = L"NO_SUCH_ICON";
    forms::Form bare(none);
    EXPECT_TRUE(Property(IdOf(bare), "_NET_WM_ICON", XA_CARDINAL).empty());
}

TEST(X11Image, PointReadsThePersistentImageInMemoryWhileTheWindowIsUnmapped)
{
    forms::FormDefinition d = Definition(5, 4);
    d.AutoRedraw = true;
    forms::Form form(d);
    form.SetPicture(TestPicture());
    form.SetFillColor(Fill);
    form.Circle(4, 3, 0, Outline);
    ASSERT_FALSE(Viewable(IdOf(form)));
    std::vector<forms::Color> expected;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            expected.push_back(x == 4 && y == 3 ? Outline : Bare(x, y));
    EXPECT_EQ(Points(form, 5, 4), expected);
    for (const auto& [x, y] : {std::pair{-1.0f, 0.0f}, {0.0f, -1.0f}, {5.0f, 0.0f}, {0.0f, 4.0f}, {4.6f, 3.0f}})
        EXPECT_EQ(form.Point(x, y), NoColor) << x << "," << y;
}

// ---- Circles ----

struct CircleCase {
    const char* what;
    double x, y, radius;  // in the scale mode's unit
    std::int16_t fillStyle = forms::FillSolid;
    std::int16_t scaleMode = forms::ScalePixels;
};

const double NaN = std::numeric_limits<double>::quiet_NaN();

const CircleCase Discs[] = {
    {"inside", 5, 4, 3},
    {"fractional centre and radius", 5.5, 4.25, 2.7},
    {"a transparent fill leaves the inside", 5, 4, 3, forms::FillTransparent},
    {"over the top-left corner and the picture", 1, 0, 4},
    {"past the bottom-right corner", 12, 10, 5},
    {"radius 0: the centre pixel alone", 3, 3, 0},
    {"far larger than the window: all fill", 6, 5, 1e9},
    {"entirely outside", -50, -50, 10},
    {"a centre that is no number", NaN, 4, 3},
    {"in twips", 5 * Twips, 4 * Twips, 3 * Twips, forms::FillSolid, forms::ScaleTwips},
};

// Windows on the screen lie apart, so that test processes running side by side never cover one
// another's: each case has a column of its own along the root's row 300.
int Column(const CircleCase& c)
{
    int index = 0;
    while (std::string(Discs[index].what) != c.what)
        ++index;
    return 20 + 20 * index;
}

void PrintTo(const CircleCase& c, std::ostream* out)
{
    *out << c.what;
}

// A pixel belongs to the disc when its distance from the centre is at most the radius; it is
// outline unless its four neighbours belong too.
forms::Color Expected(const CircleCase& c, int x, int y)
{
    const double unit = c.scaleMode == forms::ScaleTwips ? Twips : 1;
    const double cx = c.x / unit, cy = c.y / unit, r = c.radius / unit;
    const auto inside = [&](int px, int py) {
        const double dx = px - cx, dy = py - cy;
        return dx * dx + dy * dy <= r * r;
    };
    if (!inside(x, y))
        return Bare(x, y);
    if (!(inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1)))
        return Outline;
    return c.fillStyle == forms::FillSolid ? Fill : Bare(x, y);
}

class X11Circle : public testing::TestWithParam<CircleCase> {};

// In the image with AutoRedraw, and on the window itself without: each pixel as the disc has it.
TEST_P(X11Circle, PaintsExactlyTheDiscsPixelsInOutlineAndFillColour)
{
    const CircleCase& c = GetParam();
    constexpr int width = 12, height = 10;
    for (const bool autoRedraw : {true, false}) {
        forms::FormDefinition d = Definition(width, height, static_cast<float>(Column(c)), 300);
        d.FillStyle = c.fillStyle;
        d.ScaleMode = c.scaleMode;
        d.AutoRedraw = autoRedraw;
        forms::Form form(d);
        form.SetPicture(TestPicture());
        if (!autoRedraw)
            ShowAndPaint(form);
        form.SetFillColor(Fill);
        form.Circle(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.radius), Outline);

        std::vector<forms::Color> expected;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                expected.push_back(Expected(c, x, y));
        form.SetScaleMode(forms::ScalePixels);
        EXPECT_EQ(Points(form, width, height), expected) << (autoRedraw ? "in the image" : "read back");
        if (!autoRedraw) {
            EXPECT_EQ(OnScreen(form, width, height), expected) << "on the window";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Discs, X11Circle, testing::ValuesIn(Discs),
                         [](const testing::TestParamInfo<CircleCase>& param) {
                             return "Case" + std::to_string(param.index);
                         });

TEST(X11CircleColours, AreExactInTheImageAndOnTheWindow)
{
    for (const bool autoRedraw : {true, false}) {
        forms::FormDefinition d = Definition(12, 10, 240, 300);
        d.AutoRedraw = autoRedraw;
        forms::Form form(d);
        if (!autoRedraw)
            ShowAndPaint(form);
        for (const forms::Color color : {0xFFF8F8u, 0x000001u, 0x010000u, 0xFEFFFEu, 0x7F807Fu}) {
            form.SetFillColor(color ^ 0x010101u);
            form.Circle(5, 5, 3, color | 0xAB000000u);  // the high byte is no colour
            EXPECT_EQ(form.Point(5, 2), color) << std::hex << color;
            EXPECT_EQ(form.Point(5, 5), color ^ 0x010101u) << std::hex << color;
            if (!autoRedraw) {
                const auto screen = OnScreen(form, 12, 10);
                EXPECT_EQ(screen[2 * 12 + 5], color) << std::hex << color;
                EXPECT_EQ(screen[5 * 12 + 5], color ^ 0x010101u) << std::hex << color;
            }
        }
    }
}

// Expose repaints the persistent image, or without one the bare picture, which Point then reads.
TEST(X11Image, AnExposedWindowShowsTheImageOrElseTheBarePicture)
{
    for (const bool autoRedraw : {true, false}) {
        forms::FormDefinition d = Definition(8, 6, 260, 300);
        d.AutoRedraw = autoRedraw;
        forms::Form form(d);
        form.SetPicture(TestPicture());
        ShowAndPaint(form);
        EXPECT_EQ(OnScreen(form, 8, 6)[1 * 8 + 1], Bare(1, 1)) << autoRedraw;
        EXPECT_EQ(OnScreen(form, 8, 6)[4 * 8 + 6], Back) << autoRedraw;

        form.Circle(1, 1, 0, Outline);
        EXPECT_EQ(OnScreen(form, 8, 6)[1 * 8 + 1], Outline) << autoRedraw;

        XClearArea(Server(), IdOf(form), 0, 0, 0, 0, True);  // an Expose of the whole window
        Settle();
        forms::DoEvents();
        const forms::Color shown = autoRedraw ? Outline : Bare(1, 1);
        EXPECT_EQ(OnScreen(form, 8, 6)[1 * 8 + 1], shown) << autoRedraw;
        EXPECT_EQ(form.Point(1, 1), shown) << autoRedraw;
    }
}

TEST(X11Image, WhatExposeShowsIsWhatPointReadsInEveryRowOfALargePicture)
{
    // 225 rows: the server's copy of the bare picture goes up in many pieces, the last of one row.
    // Where no other test's window comes: one over it would show in its pixels.
    forms::FormDefinition d = Definition(150, 225, 1000, 750);
    d.Picture = L"FACE";
    forms::Form form(d);
    ShowAndPaint(form);
    XClearArea(Server(), IdOf(form), 0, 0, 0, 0, True);
    Settle();
    forms::DoEvents();
    const std::vector<forms::Color> shown = OnScreen(form, 150, 225), read = Points(form, 150, 225);
    ASSERT_EQ(shown.size(), read.size());
    const auto differs = std::mismatch(shown.begin(), shown.end(), read.begin());
    EXPECT_TRUE(differs.first == shown.end()) << "first at row " << (differs.first - shown.begin()) / 150;
    EXPECT_NE(shown[130 * 150 + 75], 0u) << "the face itself, not only the black around it";
}

TEST(X11Image, FollowsTheClientAreaWhenTheWindowIsResizedAndKeepsTheDrawing)
{
    forms::FormDefinition d = Definition(120, 80);
    d.AutoRedraw = true;
    forms::Form form(d);
    form.Circle(2, 2, 0, Outline);
    const HWND window = form.hWnd();
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 130, 85, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_EQ(form.ScaleWidth(), 130);
    EXPECT_EQ(form.ScaleHeight(), 85);
    EXPECT_EQ(form.Point(125, 82), Back);
    EXPECT_EQ(form.Point(2, 2), Outline);
    Window root = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(Server(), IdOf(form), &root, &x, &y, &width, &height, &border, &depth);
    EXPECT_EQ(width, 130u);
    EXPECT_EQ(height, 85u);

    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 100, 70, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_EQ(form.Point(100, 69), NoColor);
    EXPECT_EQ(form.Point(99, 69), Back);
    EXPECT_EQ(form.Point(2, 2), Outline);
}

TEST(X11Cost, ATickAllocatesNothing)
{
    for (const bool autoRedraw : {true, false}) {
        forms::FormDefinition d = Definition(150, 225, 300, 350);
        d.AutoRedraw = autoRedraw;
        forms::Form form(d);
        form.SetFillColor(Fill);
        if (!autoRedraw)
            ShowAndPaint(form);
        RECT rect{};
        POINT pointer{};
        form.Circle(48, 94, 6, Outline);
        const int before = allocations;
        for (int i = 0; i < 20; ++i) {
            GetWindowRect(form.hWnd(), &rect);
            GetCursorPos(&pointer);
            form.Circle(48, 94, 6, Outline);
            form.Circle(static_cast<float>(45 + i % 6), 94, 3, 0);
            form.Circle(75, 100, 1e9f, Outline);  // more spans than the batch holds
        }
        EXPECT_EQ(allocations, before) << autoRedraw;
    }
}

// ---- The window and what the window manager reads of it ----

struct LookCase {
    const char* what;
    std::int16_t borderStyle;
    bool minButton, maxButton, showInTaskbar;
    const wchar_t* caption;
    std::vector<unsigned long> motifHints;  // empty: none
    const char* nameType;                   // of WM_NAME
    std::string name;                       // WM_NAME's bytes
    bool floats;  // on every workspace, an unfocused utility window
};

TEST(X11Window, TellsTheWindowManagerWhatTheDefinitionSays)
{
    const LookCase cases[] = {
        {"borderless, no taskbar button", forms::BorderNone, false, false, false, L"Form1", {2, 0, 0, 0, 0},
         "STRING", "Form1", true},
        {"borderless with a taskbar button", forms::BorderNone, false, false, true, L"Form1", {2, 0, 0, 0, 0},
         "STRING", "Form1", false},
        {"sizable without minimise and maximise buttons", forms::BorderSizable, false, false, true,
         L"Caption \u00e4", {3, 2 | 4 | 32, 2 | 4 | 8 | 16, 0, 0}, "STRING", "Caption \xe4", false},
        {"sizable without a taskbar button", forms::BorderSizable, true, true, false, L"Form1", {}, "STRING",
         "Form1", false},
        {"sizable with both buttons, a caption beyond Latin-1", forms::BorderSizable, true, true, true,
         L"\u0434\u043e\u043c", {}, "UTF8_STRING", "\xd0\xb4\xd0\xbe\xd0\xbc", false},
    };
    for (const LookCase& c : cases) {
        forms::FormDefinition d = Definition(200, 120, 100, 30);
        d.BorderStyle = c.borderStyle;
        d.MinButton = c.minButton;
        d.MaxButton = c.maxButton;
        d.ShowInTaskbar = c.showInTaskbar;
        d.Caption = c.caption;
        forms::Form form(d);
        const Window window = IdOf(form);

        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(Server(), window, &attributes)) << c.what;
        EXPECT_FALSE(attributes.override_redirect) << c.what << ": the window manager manages it";
        EXPECT_EQ(attributes.map_state, IsUnmapped) << c.what;
        EXPECT_EQ(attributes.width, 200) << c.what;
        EXPECT_EQ(attributes.height, 120) << c.what;

        XClassHint classHint{};
        ASSERT_TRUE(XGetClassHint(Server(), window, &classHint)) << c.what;
        EXPECT_STREQ(classHint.res_name, "glimmerkin") << c.what;
        EXPECT_STREQ(classHint.res_class, "glimmerkin") << c.what;
        XFree(classHint.res_name);
        XFree(classHint.res_class);

        XTextProperty name{};
        ASSERT_TRUE(XGetWMName(Server(), window, &name)) << c.what;
        EXPECT_EQ(name.encoding, XInternAtom(Server(), c.nameType, False)) << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.value), name.nitems), c.name) << c.what;
        XFree(name.value);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, rest = 0;
        unsigned char* netName = nullptr;
        XGetWindowProperty(Server(), window, XInternAtom(Server(), "_NET_WM_NAME", False), 0, 100, False,
                           AnyPropertyType, &type, &format, &count, &rest, &netName);
        ASSERT_NE(netName, nullptr) << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(netName), count), forms::ToAnsi(c.caption)) << c.what;
        EXPECT_EQ(type, XInternAtom(Server(), "UTF8_STRING", False)) << c.what;
        XFree(netName);

        EXPECT_EQ(Property(window, "_MOTIF_WM_HINTS", XInternAtom(Server(), "_MOTIF_WM_HINTS", False)),
                  c.motifHints)
            << c.what;
        const auto states = Property(window, "_NET_WM_STATE", XA_ATOM);
        EXPECT_EQ(Has(states, "_NET_WM_STATE_SKIP_TASKBAR"), !c.showInTaskbar) << c.what;
        EXPECT_EQ(Has(states, "_NET_WM_STATE_SKIP_PAGER"), !c.showInTaskbar) << c.what;
        EXPECT_FALSE(Has(states, "_NET_WM_STATE_ABOVE")) << c.what;
        EXPECT_EQ(Property(window, "_NET_WM_PID", XA_CARDINAL), std::vector<unsigned long>{static_cast<unsigned long>(getpid())})
            << c.what;
        EXPECT_TRUE(Has(Property(window, "WM_PROTOCOLS", XA_ATOM), "WM_DELETE_WINDOW")) << c.what;

        // A floating window keeps no keyboard focus and shows on every workspace.
        EXPECT_EQ(Has(states, "_NET_WM_STATE_STICKY"), c.floats) << c.what;
        EXPECT_EQ(Property(window, "_NET_WM_DESKTOP", XA_CARDINAL),
                  c.floats ? std::vector<unsigned long>{0xFFFFFFFF} : std::vector<unsigned long>{})
            << c.what;
        EXPECT_EQ(Property(window, "_NET_WM_USER_TIME", XA_CARDINAL),
                  c.floats ? std::vector<unsigned long>{0} : std::vector<unsigned long>{})
            << c.what;
        const auto types = Property(window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
        EXPECT_EQ(types.size(), c.floats ? 1u : 0u) << c.what;
        EXPECT_EQ(Has(types, "_NET_WM_WINDOW_TYPE_UTILITY"), c.floats) << c.what;
        XWMHints* wmHints = XGetWMHints(Server(), window);
        ASSERT_NE(wmHints, nullptr) << c.what;
        EXPECT_TRUE(wmHints->flags & InputHint) << c.what;
        EXPECT_EQ(wmHints->input != False, !c.floats) << c.what;
        XFree(wmHints);

        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(Server(), window, &hints, &supplied)) << c.what;
        EXPECT_EQ(hints.flags & (USPosition | PMinSize | PMaxSize | PWinGravity),
                  USPosition | PMinSize | PMaxSize | PWinGravity)
            << c.what;
        EXPECT_EQ(hints.x, 100) << c.what;
        EXPECT_EQ(hints.y, 30) << c.what;
        EXPECT_EQ(hints.min_width, 200) << c.what;
        EXPECT_EQ(hints.max_width, 200) << c.what;
        EXPECT_EQ(hints.min_height, 120) << c.what;
        EXPECT_EQ(hints.max_height, 120) << c.what;
        EXPECT_EQ(hints.win_gravity, StaticGravity) << c.what << ": positions are the client area's";
    }
}

TEST(X11Window, TopmostGoesIntoTheStateBeforeMappingAndToTheWindowManagerAfter)
{
    const forms::FormDefinition d = Definition(5, 4, 470, 300);
    forms::Form hidden(d);
    ASSERT_TRUE(SetWindowPos(hidden.hWnd(), HWND_TOPMOST, 7, 7, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE));
    const auto states = Property(IdOf(hidden), "_NET_WM_STATE", XA_ATOM);
    EXPECT_TRUE(Has(states, "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(Has(states, "_NET_WM_STATE_SKIP_TASKBAR")) << "the states before stay";
    RECT rect{};
    GetWindowRect(hidden.hWnd(), &rect);
    EXPECT_EQ(rect.left, 470) << "SWP_NOMOVE";

    // The request goes to the root for a window manager; a listener there hears it too.
    Display* listener = XOpenDisplay(nullptr);
    ASSERT_NE(listener, nullptr);
    XSelectInput(listener, DefaultRootWindow(listener), SubstructureNotifyMask);
    XSync(listener, False);
    forms::Form shown(d);
    ShowAndPaint(shown);
    ASSERT_TRUE(SetWindowPos(shown.hWnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE));
    Settle();
    bool heard = false;
    const auto end = Clock::now() + milliseconds(2000);
    while (!heard && Clock::now() < end) {
        while (!heard && XPending(listener) > 0) {
            XEvent event;
            XNextEvent(listener, &event);
            heard = event.type == ClientMessage && event.xclient.window == IdOf(shown) &&
                    event.xclient.message_type == XInternAtom(Server(), "_NET_WM_STATE", False) &&
                    event.xclient.data.l[0] == 1 &&
                    static_cast<Atom>(event.xclient.data.l[1]) == XInternAtom(Server(), "_NET_WM_STATE_ABOVE", False);
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    XCloseDisplay(listener);
    EXPECT_TRUE(heard);
}

// What the server holds of a shape, one character a pixel: '#' inside, '.' outside.
std::vector<std::string> ShapePixels(Window window, int kind, int width, int height)
{
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(Server(), window, kind, &count, &ordering);
    std::vector<std::string> rows(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.'));
    for (int i = 0; i < count; ++i)
        for (int y = rects[i].y; y < rects[i].y + rects[i].height; ++y)
            for (int x = rects[i].x; x < rects[i].x + rects[i].width; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height)
                    rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    if (rects)
        XFree(rects);
    return rows;
}

int ShapeRectangles(Window window, int kind)
{
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(Server(), window, kind, &count, &ordering);
    if (rects)
        XFree(rects);
    return count;
}

HRGN RegionOf(const std::vector<RECT>& rects)
{
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : rects) {
        HRGN part = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        CombineRgn(region, region, part, RGN_OR);
        DeleteObject(part);
    }
    return region;
}

int RegionKind(HWND window)
{
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetWindowRgn(window, copy);
    DeleteObject(copy);
    return kind;
}

TEST(X11WindowRegion, TheShapeForDrawingAndForInputIsTheRegion)
{
    const forms::FormDefinition d = Definition(10, 4);
    forms::Form form(d);
    const HWND window = form.hWnd();
    EXPECT_EQ(RegionKind(window), ERROR) << "no region yet";

    const std::vector<std::string> kept = {"####.###..", ".##..###..", ".##.......", "......####"};
    ASSERT_NE(SetWindowRgn(window, RegionOf({{0, 0, 4, 1}, {1, 1, 3, 3}, {5, 0, 8, 2}, {6, 3, 10, 4}}), TRUE), 0);
    EXPECT_EQ(ShapePixels(IdOf(form), ShapeBounding, 10, 4), kept);
    EXPECT_EQ(ShapePixels(IdOf(form), ShapeInput, 10, 4), kept);
    EXPECT_EQ(RegionKind(window), COMPLEXREGION);

    // A later region replaces the one the window owns.
    ASSERT_NE(SetWindowRgn(window, RegionOf({{2, 1, 5, 3}}), TRUE), 0);
    EXPECT_EQ(ShapePixels(IdOf(form), ShapeBounding, 10, 4),
              (std::vector<std::string>{"..........", "..###.....", "..###.....", ".........."}));
    EXPECT_EQ(RegionKind(window), SIMPLEREGION);

    // Empty: nothing shows and nothing takes a press.
    ASSERT_NE(SetWindowRgn(window, CreateRectRgn(0, 0, 0, 0), TRUE), 0);
    EXPECT_EQ(ShapeRectangles(IdOf(form), ShapeBounding), 0);
    EXPECT_EQ(ShapeRectangles(IdOf(form), ShapeInput), 0);
    EXPECT_EQ(RegionKind(window), NULLREGION);

    // No region at all: the whole window again.
    ASSERT_NE(SetWindowRgn(window, nullptr, TRUE), 0);
    EXPECT_EQ(ShapePixels(IdOf(form), ShapeBounding, 10, 4), std::vector<std::string>(4, "##########"));
    EXPECT_EQ(RegionKind(window), ERROR);
}

TEST(X11WindowRegion, WithoutAWindowTheCallerKeepsTheRegion)
{
    HRGN region = CreateRectRgn(0, 0, 3, 3);
    EXPECT_EQ(SetWindowRgn(nullptr, region, TRUE), 0);
    EXPECT_TRUE(PtInRegion(region, 1, 1)) << "still the caller's, and alive";
    DeleteObject(region);

    HWND gone = nullptr;
    {
        const forms::FormDefinition d = Definition(3, 3);
        forms::Form form(d);
        gone = form.hWnd();
    }
    region = CreateRectRgn(0, 0, 3, 3);
    EXPECT_EQ(SetWindowRgn(gone, region, TRUE), 0) << "a window that has gone";
    EXPECT_EQ(RegionKind(gone), ERROR);
    DeleteObject(region);
}

// ---- Position ----

TEST(X11Position, LeftAndTopGoInWholePixelsAndReadBackInTwips)
{
    const struct {
        float twips;
        LONG pixels;
    } cases[] = {{345, 23}, {-150, -10}, {337.5f, 22}, {352.5f, 24}, {7, 0}, {0, 0}};
    for (const bool mapped : {false, true}) {
        const forms::FormDefinition d = Definition(5, 4, 240, 300);
        forms::Form form(d);
        if (mapped)
            ShowAndPaint(form);
        for (const auto& c : cases) {
            form.SetLeft(c.twips + 4500);
            form.SetTop(c.twips + 1500);
            RECT r{};
            ASSERT_TRUE(GetWindowRect(form.hWnd(), &r));
            EXPECT_EQ(r.left, c.pixels + 300) << c.twips << " mapped " << mapped;
            EXPECT_EQ(r.top, c.pixels + 100) << c.twips << " mapped " << mapped;
            EXPECT_EQ(r.right - r.left, 5) << "the size stays";
            EXPECT_EQ(r.bottom - r.top, 4) << "the size stays";
            EXPECT_EQ(form.Left(), static_cast<float>(c.pixels + 300) * Twips) << c.twips;
            EXPECT_EQ(form.Top(), static_cast<float>(c.pixels + 100) * Twips) << c.twips;

            // The server agrees, and so do the hints a window manager would map it by.
            int x = 0, y = 0;
            Window child = None;
            Settle();
            XTranslateCoordinates(Server(), IdOf(form), DefaultRootWindow(Server()), 0, 0, &x, &y, &child);
            EXPECT_EQ(x, c.pixels + 300) << c.twips << " mapped " << mapped;
            EXPECT_EQ(y, c.pixels + 100) << c.twips << " mapped " << mapped;
            if (!mapped) {
                XSizeHints hints{};
                long supplied = 0;
                XGetWMNormalHints(Server(), IdOf(form), &hints, &supplied);
                EXPECT_EQ(hints.x, c.pixels + 300) << c.twips;
                EXPECT_EQ(hints.y, c.pixels + 100) << c.twips;
            }
        }
    }
}

TEST(X11Position, APositionOutOfRangeRaisesAndLeavesTheWindowWhereItIs)
{
    const forms::FormDefinition d = Definition(5, 4);
    forms::Form form(d);
    form.SetLeft(675);
    form.SetTop(345);
    for (const float bad : {1e12f, -1e12f, 2147483648.0f * Twips, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_THROW(form.SetTop(bad), forms::Error) << bad;
        EXPECT_THROW(form.SetLeft(bad), forms::Error) << bad;
        EXPECT_EQ(form.Top(), 345) << bad;
        EXPECT_EQ(form.Left(), 675) << bad;
    }
}

TEST(X11Show, BringsAWindowNoMonitorShowsIntoTheWorkAreaAndNoOtherOne)
{
    const int screen = DefaultScreen(Server());
    const LONG right = DisplayWidth(Server(), screen), bottom = DisplayHeight(Server(), screen);
    const struct {
        const char* what;
        LONG left, top;
        bool stays;
    } cases[] = {
        {"far above and to the left, past what X can place", -100000, -100000, false},
        {"just past the right edge", right, 500, false},
        {"just below the bottom edge", 500, bottom, false},
        {"partly over the left edge", -3, 520, true},
        {"partly over the bottom edge", 540, bottom - 2, true},
        {"inside", 560, 300, true},
    };
    for (const auto& c : cases) {
        const forms::FormDefinition d = Definition(30, 20);
        forms::Form form(d);
        form.SetLeft(static_cast<float>(c.left) * Twips);
        form.SetTop(static_cast<float>(c.top) * Twips);
        ShowAndPaint(form);
        EXPECT_TRUE(Viewable(IdOf(form))) << c.what;
        RECT r{};
        ASSERT_TRUE(GetWindowRect(form.hWnd(), &r)) << c.what;
        EXPECT_EQ(r.right - r.left, 30) << c.what;
        EXPECT_EQ(r.bottom - r.top, 20) << c.what;
        if (c.stays) {
            EXPECT_EQ(r.left, c.left) << c.what;
            EXPECT_EQ(r.top, c.top) << c.what;
        } else {
            EXPECT_GE(r.left, 0) << c.what;
            EXPECT_GE(r.top, 0) << c.what;
            EXPECT_LE(r.right, right) << c.what;
            EXPECT_LE(r.bottom, bottom) << c.what;
        }
    }
}

// ---- Presses ----

struct Press {
    std::int16_t button, shift;
    float x, y;
    bool operator==(const Press&) const = default;
};

void PrintTo(const Press& p, std::ostream* out)
{
    *out << "button " << p.button << " shift " << p.shift << " at " << p.x << "," << p.y;
}

// Records its events, in order: "down" and "double"; with `fail` set every handler throws.
class EventForm : public forms::Form {
public:
    explicit EventForm(const forms::FormDefinition& definition) : Form(definition) {}

    int loads = 0;
    std::vector<Press> presses;
    std::vector<std::string> events;
    bool fail = false;

protected:
    void Form_Load() override
    {
        ++loads;
        Fail();
    }
    void Form_MouseDown(std::int16_t button, std::int16_t shift, float x, float y) override
    {
        presses.push_back({button, shift, x, y});
        events.push_back("down");
        Fail();
    }
    void Form_DblClick() override
    {
        events.push_back("double");
        Fail();
    }

private:
    void Fail() const
    {
        if (fail)
            throw forms::Error("a failing handler");
    }
};

struct Click {
    unsigned button;
    Time time;
    int x, y;  // in the window; the window sits at the root's (300, 500)
    unsigned state = 0;
};

// A press as the server would report it, sent to the window and dispatched.
void Deliver(forms::Form& form, const std::vector<Click>& clicks)
{
    for (const Click& click : clicks) {
        XEvent event{};
        event.xbutton.type = ButtonPress;
        event.xbutton.window = IdOf(form);
        event.xbutton.root = DefaultRootWindow(Server());
        event.xbutton.time = click.time;
        event.xbutton.x = click.x;
        event.xbutton.y = click.y;
        event.xbutton.x_root = click.x + 300;
        event.xbutton.y_root = click.y + 500;
        event.xbutton.state = click.state;
        event.xbutton.button = click.button;
        event.xbutton.same_screen = True;
        XSendEvent(Server(), IdOf(form), False, ButtonPressMask, &event);
    }
    Settle();
    forms::DoEvents();
}

TEST(X11Presses, TwoLeftPressesCloseInTimeAndPlaceAreADoubleClick)
{
    const struct {
        const char* what;
        std::vector<Click> clicks;
        std::vector<std::string> events;
    } cases[] = {
        {"100 ms apart", {{Button1, 1000, 5, 5}, {Button1, 1100, 5, 5}}, {"down", "double"}},
        {"400 ms apart, 4 pixels off", {{Button1, 1000, 5, 5}, {Button1, 1400, 9, 1}}, {"down", "double"}},
        {"600 ms apart", {{Button1, 1000, 5, 5}, {Button1, 1600, 5, 5}}, {"down", "down"}},
        {"far apart", {{Button1, 1000, 5, 5}, {Button1, 1100, 15, 5}}, {"down", "down"}},
        {"a third press starts over", {{Button1, 1000, 5, 5}, {Button1, 1100, 5, 5}, {Button1, 1200, 5, 5}},
         {"down", "double", "down"}},
        {"another button between", {{Button1, 1000, 5, 5}, {Button3, 1050, 5, 5}, {Button1, 1100, 5, 5}},
         {"down", "down", "down"}},
        {"across the wrap of the server's clock", {{Button1, 0xFFFFFFC0, 5, 5}, {Button1, 0x20, 5, 5}},
         {"down", "double"}},
        {"the later press first", {{Button1, 1100, 5, 5}, {Button1, 1000, 5, 5}}, {"down", "down"}},
        {"the wheel is no press", {{Button4, 1000, 5, 5}, {Button5, 1010, 5, 5}}, {}},
    };
    for (const auto& c : cases) {
        const forms::FormDefinition d = Definition(20, 20, 300, 500);
        EventForm form(d);
        Deliver(form, c.clicks);
        EXPECT_EQ(form.events, c.events) << c.what;
    }
}

TEST(X11Presses, GiveButtonShiftStateAndPlaceInTheRunTimesTerms)
{
    forms::FormDefinition d = Definition(20, 20, 300, 500);
    d.ScaleMode = forms::ScaleTwips;
    EventForm form(d);
    Deliver(form, {{Button1, 1000, 2, 3, forms::x11::XShiftMask},
                   {Button3, 2000, 4, 5, ControlMask},
                   {Button2, 3000, 6, 7, Mod1Mask | LockMask},
                   {Button1, 4000, 8, 9, forms::x11::XShiftMask | ControlMask | Mod1Mask | Button1Mask}});
    EXPECT_EQ(form.presses, (std::vector<Press>{{1, 1, 2 * Twips, 3 * Twips},
                                                {2, 2, 4 * Twips, 5 * Twips},
                                                {4, 4, 6 * Twips, 7 * Twips},
                                                {1, 7, 8 * Twips, 9 * Twips}}));
}

TEST(X11Presses, AnErrorLeavingAHandlerIsSwallowed)
{
    const forms::FormDefinition d = Definition(20, 20, 300, 500);
    EventForm form(d);
    form.fail = true;
    EXPECT_NO_THROW(Deliver(form, {{Button1, 1000, 5, 5}, {Button3, 1100, 5, 5}, {Button1, 1200, 5, 5},
                                   {Button1, 1300, 5, 5}}));
    EXPECT_EQ(form.events, (std::vector<std::string>{"down", "down", "down", "double"}));
    EXPECT_EQ(form.loads, 1);
}

TEST(X11Close, ClosingTheWindowEndsItAndTheFormLoadsAnew)
{
    const forms::FormDefinition d = Definition(5, 4);
    EventForm form(d);
    const HWND first = form.hWnd();
    const Window id = IdOf(form);
    const std::size_t windows = forms::x11::Windows().size();
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = id;
    close.xclient.message_type = XInternAtom(Server(), "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(Server(), "WM_DELETE_WINDOW", False));
    XSendEvent(Server(), id, False, NoEventMask, &close);
    Settle();
    forms::DoEvents();
    EXPECT_EQ(forms::x11::Windows().size(), windows - 1);
    XWindowAttributes attributes{};
    Settle();
    EXPECT_FALSE(XGetWindowAttributes(Server(), id, &attributes)) << "the X window is gone";
    EXPECT_EQ(RegionKind(first), ERROR);

    form.hWnd();
    EXPECT_EQ(form.loads, 2);
    EXPECT_NE(IdOf(form), id);
}

// ---- Dragging ----

// Starts a drag on every left press, as the face does, and counts timer ticks during it.
class DragForm : public forms::Form {
public:
    explicit DragForm(const forms::FormDefinition& definition) : Form(definition) {}
    int drags = 0;
    bool dragging = false;
    Clock::duration lasted{};

protected:
    void Form_MouseDown(std::int16_t button, std::int16_t, float, float) override
    {
        if (button != forms::LeftButton)
            return;
        const auto start = Clock::now();
        dragging = true;
        ReleaseCapture();
        SendMessageA(hWnd(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
        dragging = false;
        lasted = Clock::now() - start;
        ++drags;
    }
};

TEST(X11Drag, TheWindowFollowsThePointerUntilTheButtonIsUpWhileTimersTick)
{
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(Server(), &event, &error, &major, &minor))
        GTEST_SKIP() << "no XTest on this server";
    const forms::FormDefinition d = Definition(60, 40, 900, 600);
    DragForm form(d);
    // Each step of the user's hand, taken by a timer while the drag runs.
    int step = 0, ticksWhileDragging = 0;
    forms::Timer hand(form, 20, [&] {
        if (!form.dragging)
            return;
        ++ticksWhileDragging;
        switch (++step) {
        case 2: XTestFakeMotionEvent(Server(), -1, 950, 630, CurrentTime); break;
        case 4: XTestFakeMotionEvent(Server(), -1, 990, 660, CurrentTime); break;
        case 6: XTestFakeButtonEvent(Server(), 1, False, CurrentTime); break;
        default: break;
        }
    });
    ShowAndPaint(form);
    XTestFakeMotionEvent(Server(), -1, 930, 620, CurrentTime);  // (30, 20) in the window
    XTestFakeButtonEvent(Server(), 1, True, CurrentTime);
    Settle();
    ASSERT_TRUE(PumpUntil([&] { return form.drags > 0; }, milliseconds(5000)));
    RECT r{};
    GetWindowRect(form.hWnd(), &r);
    EXPECT_EQ(r.left, 960);
    EXPECT_EQ(r.top, 640);
    EXPECT_GE(ticksWhileDragging, 6);
    EXPECT_EQ(form.drags, 1);

    // With the button up already, there is nothing to drag.
    const auto start = Clock::now();
    EXPECT_EQ(SendMessageA(form.hWnd(), WM_NCLBUTTONDOWN, HTCAPTION, 0), 0);
    EXPECT_LT(Clock::now() - start, milliseconds(100));
    GetWindowRect(form.hWnd(), &r);
    EXPECT_EQ(r.left, 960);
}

// ---- Timers and the end ----

TEST(X11Timer, TimersStartWithTheLoadAndRaiseThroughDoEvents)
{
    const forms::FormDefinition d = Definition(5, 4);
    forms::Form form(d);
    int fast = 0, slow = 0, off = 0;
    forms::Timer failing(form, 15, [&] {
        ++fast;
        throw forms::Error("a failing timer handler");
    });
    forms::Timer other(form, 40, [&] { ++slow; });
    forms::Timer disabled(form, 0, [&] { ++off; });

    EXPECT_FALSE(PumpUntil([&] { return fast > 0; }, milliseconds(200))) << "no window, no timer";
    form.hWnd();
    EXPECT_TRUE(PumpUntil([&] { return fast >= 3 && slow >= 1; })) << fast << " " << slow;
    EXPECT_EQ(off, 0);
    EXPECT_GT(fast, slow) << "each timer keeps its own interval";
}

// Ticks fall on whole intervals from the start: a slow handler neither pushes the later ticks
// back nor, once it has missed some, brings a burst of them.
TEST(X11Timer, TicksKeepToTheirStartWithoutCatchingUp)
{
    const struct {
        int interval, handlerTakes, expectedAtLeast, expectedAtMost;
    } cases[] = {{40, 25, 16, 21}, {50, 70, 5, 9}};
    for (const auto& c : cases) {
        const forms::FormDefinition d = Definition(5, 4);
        forms::Form form(d);
        int ticks = 0;
        forms::Timer timer(form, static_cast<std::uint32_t>(c.interval), [&] {
            ++ticks;
            std::this_thread::sleep_for(milliseconds(c.handlerTakes));
        });
        form.hWnd();
        const auto end = Clock::now() + milliseconds(800);
        while (Clock::now() < end) {
            forms::DoEvents();
            std::this_thread::sleep_for(milliseconds(1));
        }
        EXPECT_GE(ticks, c.expectedAtLeast) << c.interval << " / " << c.handlerTakes;
        EXPECT_LE(ticks, c.expectedAtMost) << c.interval << " / " << c.handlerTakes;
    }
}

TEST(X11EndDeathTest, EndCarriesOutWhatWasAskedAndEndsAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a forked copy would share the connection
    const std::string mark = "sent before the end";
    const Atom property = XInternAtom(Server(), "FORMS_X11_END_TEST", False);
    XDeleteProperty(Server(), DefaultRootWindow(Server()), property);
    Settle();
    EXPECT_EXIT(
        {
            // Buffered only: End must see it carried out before the process goes.
            Display* display = forms::x11::Connection();
            XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "FORMS_X11_END_TEST", False),
                            XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(mark.data()),
                            static_cast<int>(mark.size()));
            forms::End();
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
    Atom type = None;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(Server(), DefaultRootWindow(Server()), property, 0, 100, True, XA_STRING, &type, &format,
                       &count, &rest, &data);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), count), mark);
    XFree(data);
}

TEST(X11DisplayDeathTest, WithoutADisplayTheFirstUseRaises)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            const forms::FormDefinition d = Definition(5, 4);
            forms::Form form(d);
            int raised = 0;
            for (const auto& use : std::vector<std::function<void()>>{
                     [&] { form.hWnd(); }, [] { forms::Screen.Width(); }}) {
                try {
                    use();
                } catch (const forms::Error&) {
                    ++raised;
                }
            }
            POINT p{};
            std::_Exit(raised == 2 && !GetCursorPos(&p) ? 7 : 1);
        },
        testing::ExitedWithCode(7), "");
}

// ---- The application ----

std::string ThisExe()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

struct Report {
    std::string path, exeName, prevInstance;
};

// Runs `exe` as a probe with the environment changed as given.
Report RunProbe(const std::string& exe, const std::vector<std::pair<std::string, std::optional<std::string>>>& changes = {})
{
    const TempFolder folder;
    const std::string file = forms::ToAnsi(folder.File(L"report.txt"));
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v) {
        const std::string variable = *v;
        const std::string name = variable.substr(0, variable.find('='));
        if (std::none_of(changes.begin(), changes.end(), [&](const auto& c) { return c.first == name; }))
            variables.push_back(variable);
    }
    for (const auto& [name, value] : changes)
        if (value)
            variables.push_back(name + "=" + *value);
    variables.push_back(std::string(ProbeVariable) + "=" + file);
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = exe;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        ADD_FAILURE() << "cannot start " << exe;
        return {};
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the probe failed";
    const std::string text = ReadFileBytes(forms::FromAnsi(file));
    const std::size_t first = text.find('\n'), second = text.find('\n', first + 1);
    if (second == std::string::npos) {
        ADD_FAILURE() << "no report: " << text;
        return {};
    }
    const std::size_t third = text.find('\n', second + 1);
    return {text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1, third - second - 1)};
}

// A copy of this program under another path: a hard link where it can be, else a copy.
void PlaceCopy(const std::filesystem::path& copy)
{
    std::error_code error;
    std::filesystem::create_hard_link(ThisExe(), copy, error);
    if (error)
        std::filesystem::copy_file(ThisExe(), copy);
}

TEST(X11Application, PathAndEXENameComeFromTheExecutablesOwnPath)
{
    const TempFolder folder;
    const std::string base = forms::ToAnsi(folder.Path());
    std::filesystem::create_directory(base + "a folder.with dots");
    const struct {
        std::string file, path, exeName;
    } cases[] = {
        {base + "a folder.with dots/my.tool v2.bin", base + "a folder.with dots", "my.tool v2"},
        {base + "glimmerkin", base.substr(0, base.size() - 1), "glimmerkin"},
        {base + "gr\xc3\xbc\xc3\x9f" "e", base.substr(0, base.size() - 1), "gr\xc3\xbc\xc3\x9f" "e"},
    };
    for (const auto& c : cases) {
        PlaceCopy(c.file);
        const Report report = RunProbe(c.file);
        EXPECT_EQ(report.path, c.path);
        EXPECT_EQ(report.exeName, c.exeName);
    }

    const std::string self = ThisExe();
    EXPECT_EQ(forms::ToAnsi(forms::App.Path()), self.substr(0, self.rfind('/')));
    EXPECT_EQ(forms::ToAnsi(forms::App.EXEName()), self.substr(self.rfind('/') + 1)) << "no extension to drop";
}

// Everything about the instance lock of this program's name happens in this one test, with a
// runtime folder of its own, so that test processes running side by side cannot disturb it.
TEST(X11Application, PrevInstanceIsTrueOnlyWhileAnotherCopyOfTheSameNameRuns)
{
    const TempFolder runtime;
    std::string runtimePath = forms::ToAnsi(runtime.Path());
    runtimePath.pop_back();
    const ScopedVariable variable("XDG_RUNTIME_DIR", runtimePath);

    EXPECT_FALSE(forms::App.PrevInstance());
    EXPECT_FALSE(forms::App.PrevInstance());
    EXPECT_EQ(RunProbe(ThisExe()).prevInstance, "1");

    // The name counts, not the folder, nor the case of its letters.
    const TempFolder elsewhere;
    const std::string upper = forms::ToAnsi(elsewhere.File(forms::UpperCase(forms::App.EXEName())));
    PlaceCopy(upper);
    EXPECT_EQ(RunProbe(upper).prevInstance, "1");
    const std::string other = forms::ToAnsi(elsewhere.File(L"another-program"));
    PlaceCopy(other);
    EXPECT_EQ(RunProbe(other).prevInstance, "0");

    // Without a runtime folder the lock lies in a folder of the user's own under /tmp, which a
    // folder others may write to cannot stand in for.
    const std::string probeName = "forms-probe-" + std::to_string(getpid());
    const std::string probe = forms::ToAnsi(elsewhere.File(forms::FromAnsi(probeName)));
    PlaceCopy(probe);
    const std::string lockFolder = "/tmp/" + probeName + "-" + std::to_string(getuid());
    std::filesystem::remove_all(lockFolder);
    EXPECT_EQ(RunProbe(probe, {{"XDG_RUNTIME_DIR", std::nullopt}}).prevInstance, "0");
    struct stat status {};
    ASSERT_EQ(lstat(lockFolder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(status.st_uid, getuid());
    chmod(lockFolder.c_str(), 0777);
    EXPECT_EQ(RunProbe(probe, {{"XDG_RUNTIME_DIR", std::nullopt}}).prevInstance, "error");
    std::filesystem::remove_all(lockFolder);

    EXPECT_FALSE(forms::App.PrevInstance()) << "the answer holds for the whole run";
}

TEST(X11Screen, MeasuresThePrimaryMonitorInTwips)
{
    EXPECT_EQ(forms::Screen.TwipsPerPixelX(), 15);
    EXPECT_EQ(forms::Screen.TwipsPerPixelY(), 15);
    // The test server has one monitor, as large as its screen.
    const int screen = DefaultScreen(Server());
    EXPECT_EQ(forms::Screen.Width(), static_cast<float>(DisplayWidth(Server(), screen)) * 15);
    EXPECT_EQ(forms::Screen.Height(), static_cast<float>(DisplayHeight(Server(), screen)) * 15);
}

// ---- Text ----

TEST(X11Text, AnsiIsUtf8AndRoundTrips)
{
    using namespace std::string_literals;
    const struct {
        std::wstring text;
        std::string utf8;
    } cases[] = {
        {L"", ""},
        {L"Top=345", "Top=345"},
        {L"/home/\u00e9t\u00e9/Glimmerkin.ini", "/home/\xc3\xa9t\xc3\xa9/Glimmerkin.ini"},
        {L"\u20ac \u0434\u043e\u043c", "\xe2\x82\xac \xd0\xb4\xd0\xbe\xd0\xbc"},
        {L"\U0001F600", "\xf0\x9f\x98\x80"},
        {L"with\0nul"s, "with\0nul"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(forms::ToAnsi(c.text), c.utf8);
        EXPECT_EQ(forms::FromAnsi(c.utf8), c.text);
    }
}

TEST(X11Text, WhatIsNoUtf8BecomesTheReplacementCharacter)
{
    const struct {
        const char* what;
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"a lone continuation byte", "a\x80z", L"a\ufffdz"},
        {"a Latin-1 byte", "caf\xe9", L"caf\ufffd"},
        {"an overlong form", "\xc0\xaf", L"\ufffd\ufffd"},
        {"a surrogate", "\xed\xa0\x80", L"\ufffd\ufffd\ufffd"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", L"\ufffd\ufffd\ufffd\ufffd"},
        {"a sequence cut short, then ASCII", "\xe2\x82z", L"\ufffdz"},
        {"a sequence cut short at the end", "ok\xf0\x9f\x98", L"ok\ufffd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forms::FromAnsi(c.bytes), c.text) << c.what;
    // What no UTF-8 can hold: a surrogate, a value past U+10FFFF.
    const std::wstring invalid = {static_cast<wchar_t>(0xD800), L'x', static_cast<wchar_t>(0x110000)};
    EXPECT_EQ(forms::ToAnsi(invalid), "\xef\xbf\xbdx\xef\xbf\xbd");
}

TEST(X11Text, CaseFollowsTheLettersOfEveryScriptAndLeavesTheRest)
{
    const struct {
        std::wstring lower, upper;
    } cases[] = {
        {L"tarvell's glimmerkin", L"TARVELL'S GLIMMERKIN"},
        {L"\u00e9", L"\u00c9"},
        {L"\u00e4\u00f6\u00fc \u00e8", L"\u00c4\u00d6\u00dc \u00c8"},
        {L"\u03b1\u03b2\u03b3 \u0434\u043e\u043c", L"\u0391\u0392\u0393 \u0414\u041e\u041c"},
        {L"/12-34_(x).ini", L"/12-34_(X).INI"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(forms::UpperCase(c.lower), c.upper);
        EXPECT_EQ(forms::LowerCase(c.upper), c.lower);
    }
    // One character for one, as Windows maps: the sharp s has no capital of its own there.
    EXPECT_EQ(forms::UpperCase(L"stra\u00dfe"), L"STRA\u00dfE");
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C") << "the program's locale stays";
}

TEST(X11TextDeathTest, TheDecimalSeparatorIsTheUsersWithoutChangingTheProgramsLocale)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EQ(forms::PathSeparator(), L'/');
    {
        const ScopedVariable all("LC_ALL", "C");
        EXPECT_EQ(forms::DecimalSeparator(), L'.');
    }
    // A German locale made for the test alone, where the system has what it takes; the copy of
    // the process that runs the statement finds it made.
    const TempFolder folder(L"forms-x11-locales");
    const std::string locales = forms::ToAnsi(folder.Path());
    const std::string command = "localedef -i de_DE -f UTF-8 '" + locales + "de_DE.UTF-8' >/dev/null 2>&1";
    if (!std::filesystem::exists(locales + "de_DE.UTF-8") && std::system(command.c_str()) != 0)
        GTEST_SKIP() << "cannot make a German locale here";
    // In a copy of the process that ends without a leak check: glibc keeps what LOCPATH makes
    // it allocate. Each bit of the exit code is a check that failed.
    EXPECT_EXIT(
        {
            setenv("LOCPATH", locales.c_str(), 1);
            setenv("LC_ALL", "de_DE.UTF-8", 1);
            int failed = 0;
            if (forms::DecimalSeparator() != L',')
                failed |= 1;
            if (forms::ToText(857.25f) != L"857,25")
                failed |= 2;
            if (std::string(std::setlocale(LC_ALL, nullptr)) != "C")
                failed |= 4;
            if (forms::LeadingNumber(L"857.25") != 857.25)  // numbers are still read with '.'
                failed |= 8;
            std::_Exit(failed);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
