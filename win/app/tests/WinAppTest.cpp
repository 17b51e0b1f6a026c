// The Windows program's own pieces, under Wine in the cross build: the conversion of texts at
// the window calls, the settings in the registry, and the resources compiled into
// marvane.exe, checked against the table both dialogs are built from.
#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
// clang-format on

#include <cstring>
#include <string>
#include <vector>

#include "res/DialogTemplates.h"
#include "win/app/RegistrySettings.h"
#include "win/app/Wide.h"

namespace marvane::win {
namespace {

// Covers the empty text, two- and three-byte UTF-8 sequences, and a character beyond the 16-bit
// range, which needs two UTF-16 units.
TEST(WideTest, TextsSurviveTheWayThereAndBack) {
    const std::string texts[] = {"", "C:\\scans\\*.tif",
                                 "\xC3\xA9t\xC3\xA9 2026\\\xE6\x97\xA5\xE6\x9C\xAC",
                                 "\xF0\x9D\x84\x9E clef", "ß & spaces"};
    for (const std::string& text : texts) EXPECT_EQ(Utf8(Wide(text)), text);
    EXPECT_EQ(Wide("\xC3\xA9"), L"\u00e9");
    EXPECT_EQ(Wide("\xF0\x9D\x84\x9E").size(), 2u);  // a surrogate pair
}

// A key of its own under both roots, removed afterwards.
class RegistryTest : public ::testing::Test {
protected:
    // Runs after a failed or skipped test too; for a key that was never made, the deletion just
    // returns an error.
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, key_.c_str());
    }
    // The process id keeps test runs going on at the same time from sharing a key.
    std::wstring key_ = L"SOFTWARE\\Marvane-test-" + std::to_wstring(GetCurrentProcessId());
};

// Checks the order the store needs (no write before EnsureUserStore), a full round trip of the
// settings, and that a value of the wrong type reads as absent.
TEST_F(RegistryTest, ValuesGoToTheUsersKeyAndComeBackAsWritten) {
    RegistrySettings settings(key_);
    // Writes only open the key: before it exists they fail, silently.
    EXPECT_FALSE(settings.WriteText(dialog::kInputFilesSetting, "x"));
    ASSERT_TRUE(settings.EnsureUserStore());
    dialog::Settings written;
    written.inputFiles = "D:\\\xC3\xA9t\xC3\xA9\\*.tif";
    // Stored as (299 + 1) * 2 = 600 bytes, so the read depends on the size the registry reports.
    written.outputFiles = std::string(299, 'o');
    written.logFile = "";
    written.optionFlags = dialog::kRecurseFlag | dialog::kKeepGoingFlag;
    ASSERT_TRUE(dialog::SaveSettings(settings, written));
    // The log file was stored as an empty text and has to come back empty: a stored empty text is
    // not a missing one, so the default passed here must not replace it.
    EXPECT_EQ(dialog::LoadSettings(settings, dialog::kWindowsDefaultLogFile), written);

    // "OptionFlags" is a REG_DWORD; a text there is no number.
    DWORD type = 0;
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_ALL_ACCESS, &opened),
              ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(opened, L"OptionFlags", nullptr, &type, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    // Replaces the number by a text under the same name; ReadNumber looks at the type and does not
    // parse the text.
    const wchar_t two[] = L"2";
    RegSetValueExW(opened, L"OptionFlags", 0, REG_SZ, reinterpret_cast<const BYTE*>(two),
                   sizeof two);
    RegCloseKey(opened);
    EXPECT_EQ(settings.ReadNumber(dialog::SettingsSource::Scope::User, "OptionFlags"),
              std::nullopt);
}

// The machine's key holds both values and the user's key only the log file, so the flags must come
// from the machine and the log file from the user.
TEST_F(RegistryTest, AValueTheUserLacksComesFromTheMachine) {
    HKEY machine = nullptr;
    // Writing under the local machine usually needs administrator rights; without them the test is
    // skipped, not failed.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &machine, nullptr) != ERROR_SUCCESS)
        GTEST_SKIP() << "the local machine's key cannot be written here";
    const DWORD flags = dialog::kOverwriteFlag;
    RegSetValueExW(machine, L"OptionFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags),
                   sizeof flags);
    const wchar_t log[] = L"M:\\machine.log";
    RegSetValueExW(machine, L"LogFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(log), sizeof log);
    RegCloseKey(machine);
    RegistrySettings settings(key_);
    ASSERT_TRUE(settings.EnsureUserStore());
    ASSERT_TRUE(settings.WriteText(dialog::kLogFileSetting, "U:\\user.log"));
    const dialog::Settings loaded = dialog::LoadSettings(settings, "unused");
    EXPECT_EQ(loaded.optionFlags, dialog::kOverwriteFlag);
    EXPECT_EQ(loaded.logFile, "U:\\user.log");
}

// The dialog templates as windres compiled them into marvane.exe.
class Reader {
public:
    // Walks a byte block from front to back. A read that does not fit gives zero but still moves
    // on, so Past() reports it afterwards and loops that wait for a zero come to an end.
    Reader(const BYTE* at, size_t size) : at_(at), end_(at + size) {}
    template <typename T>
    T Take() {
        T value{};
        // Copied bytewise because fields in the template need not be aligned for their type.
        if (at_ + sizeof(T) <= end_) std::memcpy(&value, at_, sizeof(T));
        at_ += sizeof(T);
        return value;
    }
    /// A name or a number: the text, or "#N".
    std::wstring NameOrNumber() {
        // The first word decides: 0 is an empty name, 0xFFFF announces a number in the next word,
        // and anything else is already the first character of a text. The words 0xFFFF, 128 thus
        // give "#128".
        const WORD first = Take<WORD>();
        if (first == 0) return L"";
        if (first == 0xFFFF) return L"#" + std::to_wstring(Take<WORD>());
        std::wstring text(1, static_cast<wchar_t>(first));
        while (WORD c = Take<WORD>()) text += static_cast<wchar_t>(c);
        return text;
    }
    // Counts from the start of the template, not from address zero: at offset 30 it moves on by 2
    // to offset 32.
    void AlignTo4(const BYTE* base) {
        while ((at_ - base) % 4 != 0) ++at_;
    }
    // Standing exactly at the end is not past it: the last field may finish there.
    bool Past() const { return at_ > end_; }

private:
    const BYTE* at_;
    const BYTE* end_;
};

struct CompiledItem {
    DWORD style;
    int x, y, cx, cy;
    DWORD id;
    std::wstring windowClass, text;
};

struct CompiledDialog {
    std::wstring caption;
    int cx = 0, cy = 0;
    std::vector<CompiledItem> items;
};

// Reads the fields in the fixed order of an extended dialog template; those not compared are still
// taken, because each one moves the reader on to the next. A template that is not found gives an
// empty dialog, which then fails the comparison of the captions or sizes.
CompiledDialog Compiled(HMODULE exe, int templateId) {
    CompiledDialog dialog;
    HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(templateId), MAKEINTRESOURCEW(5));
    if (!found) return dialog;
    const auto* base = static_cast<const BYTE*>(LockResource(LoadResource(exe, found)));
    Reader read(base, SizeofResource(exe, found));
    EXPECT_EQ(read.Take<WORD>(), 1);  // an extended template
    EXPECT_EQ(read.Take<WORD>(), 0xFFFF);
    read.Take<DWORD>();  // help id
    read.Take<DWORD>();  // extended style
    const DWORD style = read.Take<DWORD>();
    const WORD count = read.Take<WORD>();
    read.Take<short>();
    read.Take<short>();
    dialog.cx = read.Take<short>();
    dialog.cy = read.Take<short>();
    read.NameOrNumber();  // menu
    read.NameOrNumber();  // class
    dialog.caption = read.NameOrNumber();
    // The font fields (size, weight, italic, character set, face name) are present only with this
    // style; reading them without it would shift every item that follows.
    if (style & DS_SETFONT) {
        read.Take<WORD>();
        read.Take<WORD>();
        read.Take<BYTE>();
        read.Take<BYTE>();
        read.NameOrNumber();
    }
    // The count comes from the template's header; Past() ends the loop early when the data is
    // shorter than that count promises.
    for (WORD i = 0; i < count && !read.Past(); ++i) {
        // Each item starts on a four-byte boundary, while the texts before it may end between two.
        read.AlignTo4(base);
        CompiledItem item{};
        read.Take<DWORD>();  // help id
        read.Take<DWORD>();  // extended style
        item.style = read.Take<DWORD>();
        item.x = read.Take<short>();
        item.y = read.Take<short>();
        item.cx = read.Take<short>();
        item.cy = read.Take<short>();
        item.id = read.Take<DWORD>();
        item.windowClass = read.NameOrNumber();
        item.text = read.NameOrNumber();
        const WORD extra = read.Take<WORD>();
        // Creation data is skipped byte by byte so that the next item is found behind it.
        for (WORD b = 0; b < extra; ++b) read.Take<BYTE>();
        dialog.items.push_back(item);
    }
    return dialog;
}

// The executable beside this test.
std::wstring ProgramPath() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"marvane.exe";
}

// Compares the executable's compiled dialogs with the shared table, item by item and in the same
// order, then checks the text, icon and bitmaps by their numbers.
TEST(ResourcesTest, TheCompiledTemplatesAreTheTable) {
    // Mapped for its resources only: none of the program's code runs.
    HMODULE exe = LoadLibraryExW(ProgramPath().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(exe, nullptr) << "marvane.exe beside the test";
    const struct {
        int id;
        const res::DialogTemplate& table;
    } dialogs[] = {{102, res::MainDialogTemplate()}, {100, res::AboutDialogTemplate()}};
    for (const auto& [templateId, table] : dialogs) {
        SCOPED_TRACE(templateId);
        const CompiledDialog compiled = Compiled(exe, templateId);
        EXPECT_EQ(Utf8(compiled.caption), table.caption);
        EXPECT_EQ(compiled.cx, table.cx);
        EXPECT_EQ(compiled.cy, table.cy);
        // Must stop the test on a difference, as the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(compiled.items.size(), table.items.size());
        for (size_t i = 0; i < table.items.size(); ++i) {
            const res::DialogItem& want = table.items[i];
            const CompiledItem& got = compiled.items[i];
            SCOPED_TRACE(want.text);
            // An item without an id has 0 in the table, but -1 in the compiled template, which
            // reads as 0xFFFFFFFF in an unsigned field.
            EXPECT_EQ(got.id, want.id == 0 ? 0xFFFFFFFFu : DWORD(want.id));
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.cx, want.cx);
            EXPECT_EQ(got.cy, want.cy);
            EXPECT_EQ((got.style & WS_TABSTOP) != 0, want.tabStop);
            if (want.kind == res::ItemKind::Icon) {
                // An icon item names its picture by number, which NameOrNumber returns as "#128";
                // the icon group of that number is looked up further down.
                EXPECT_EQ(got.text, L"#128");
            } else if (want.kind == res::ItemKind::Edit) {
                EXPECT_EQ((got.style & ES_READONLY) != 0, want.readOnly);
            } else {
                EXPECT_EQ(Utf8(got.text), want.text);
            }
            if (want.kind == res::ItemKind::PushButton || want.kind == res::ItemKind::ImageButton) {
                // The low four bits of a button's style hold its kind, so they are compared as one
                // value and not tested as separate flags.
                EXPECT_EQ((got.style & 0xF) == BS_DEFPUSHBUTTON, want.defaultButton);
            }
        }
    }
    // The other resources the program loads.
    wchar_t text[64] = {};
    EXPECT_GT(LoadStringW(exe, 101, text, 64), 0);
    EXPECT_EQ(Utf8(text), res::kAboutMenuText);
    EXPECT_NE(FindResourceW(exe, MAKEINTRESOURCEW(128), MAKEINTRESOURCEW(14)), nullptr);  // icon
    for (int strip : {136, 137}) {
        HRSRC bitmap = FindResourceW(exe, MAKEINTRESOURCEW(strip), MAKEINTRESOURCEW(2));
        ASSERT_NE(bitmap, nullptr) << strip;
        BITMAPINFOHEADER header{};
        // A bitmap resource begins directly with this header; the file header of a .bmp is not
        // part of it.
        std::memcpy(&header, LockResource(LoadResource(exe, bitmap)), sizeof header);
        EXPECT_EQ(header.biWidth, 178);
        EXPECT_EQ(header.biHeight, 39);
        EXPECT_EQ(header.biBitCount, 24);
    }
    FreeLibrary(exe);
}

}  // namespace
}  // namespace marvane::win
