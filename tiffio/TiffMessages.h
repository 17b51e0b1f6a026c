// Where libtiff's error and warning reports for a file go.
#pragma once

#include <string>
#include <vector>

namespace marvane {

/// What a library's report says of a page's data, as the decoders say it.
enum class DamageKind {
    None,      ///< nothing is wrong with the data (a note, or a report of something else)
    Failed,    ///< the decoder gave up on the data: an error, whatever it names
    Dropped,   ///< data was dropped or discarded (bytes that fit nowhere, a corrupt code)
    MadeUp,    ///< rows or samples the data did not give were filled in
    CutShort,  ///< the data ended before the page's rows did
    /// A JPEG stream ended before its end marker. Either its data was cut short, or only the
    /// marker is missing; the page's own data tells which (the decoder says no more).
    StreamEnded,
};

/// A page's data found damaged: how, and the library's own words (or ours, where the library
/// says nothing). kind None: not damaged.
struct Damage {
    DamageKind kind = DamageKind::None;
    std::string words;
    explicit operator bool() const { return kind != DamageKind::None; }
};

/// The one rule for every codec: whether a report of libtiff or libjpeg, made while a page is
/// decoded, says that its data is damaged. Every error is; a warning is when it says that data
/// was dropped, discarded, cut short or made up, as the table of the decoders' warnings in
/// TiffMessages.cpp knows them.
DamageKind DamageOf(bool error, const std::string& text);

/// Why a file could not be opened for reading, as opening it found (the reason travels with
/// the failure, so that no one looks at the file again to find out).
struct OpenFailure {
    enum class Kind {
        Unknown,     ///< not found out (or the file opened)
        System,      ///< the system refused it: error
        Folder,      ///< a folder is there
        NotRegular,  ///< a device, pipe or socket is there
        NotTiff,     ///< it opened, but is no TIFF file the library can read
    };
    Kind kind = Kind::Unknown;
    int error = 0;  ///< with System: the system's error number
};

/// One report a file gives while the program works on it: libtiff's, or the program's own
/// account of the file or one of its pages. What it means is settled where it is heard (the
/// file's handlers, or the code that tells its own account), so that no one reads meaning back
/// out of its words afterwards.
struct TiffReport {
    bool error = false;
    /// The program's own account of a file or one of its pages ("Page 3 is not cropped: ...");
    /// module is then the file. The library's reports before it lead up to it.
    bool own = false;
    std::string module;         ///< libtiff's module: the file's name, or the routine's
    std::string text;           ///< the words as told
    bool moduleIsFile = false;  ///< module names the file the report is of
    int page = -1;              ///< the page it is of, from 0; -1: the file, or not known
    /// What it means for a person, in plain words ("not a TIFF file"); an own account's are
    /// its words.
    std::string reason;
    DamageKind damage = DamageKind::None;  ///< what it says of a page's data (DamageOf)
    /// The library left a tag's value unread, as larger than the file was opened to read.
    bool valueLeftUnread = false;
};

/// A report of libtiff, as the file's handlers hear it: its reason from the library's words,
/// as the table in TiffMessages.cpp knows them (otherwise the words themselves), its damage
/// (DamageOf), and whether it tells of a value left unread for its size.
TiffReport LibraryReport(bool error, std::string module, std::string text,
                         bool moduleIsFile = false);

/// The program's own account of file or one of its pages (page, from 0), in plain words.
TiffReport OwnAccount(bool error, std::string file, std::string text, int page = -1);

/// Receives the reports of one open file.
class TiffMessageSink {
public:
    virtual ~TiffMessageSink() = default;
    /// Each report, in the order they come.
    virtual void Report(const TiffReport& report) = 0;

    /// The program's own account of file or one of its pages (OwnAccount).
    void OwnReport(bool error, const std::string& file, const std::string& text) {
        Report(OwnAccount(error, file, text));
    }
};

/// Keeps libtiff's reports in the order they came, to be passed on later: a page prepared on
/// a worker thread has its reports delivered when the page's turn comes.
class TiffMessageLog : public TiffMessageSink {
public:
    using Message = TiffReport;

    void Report(const TiffReport& report) override { messages.push_back(report); }

    /// Passes every report on to sink, in order (null: dropped); with page, as reports of
    /// that page (from 0), where they do not say of which.
    void ReplayTo(TiffMessageSink* sink, int page = -1) const;

    std::vector<Message> messages;
};

/// Passes reports on to a target that can change while the file is open (null: dropped). A
/// file's sink is fixed when it is opened; this lets the reports of each step go where that
/// step's reports belong.
class TiffMessageSwitch : public TiffMessageSink {
public:
    void Report(const TiffReport& report) override {
        if (target) target->Report(report);
    }

    TiffMessageSink* target = nullptr;
};

}  // namespace marvane
