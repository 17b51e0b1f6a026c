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

/// Receives libtiff's error and warning reports for one open file.
class TiffMessageSink {
public:
    virtual ~TiffMessageSink() = default;
    /// module is libtiff's module (usually the file name); text is the formatted message.
    virtual void TiffError(const std::string& module, const std::string& text) = 0;
    virtual void TiffWarning(const std::string& module, const std::string& text) = 0;
    /// The program's own account of file or one of its pages, in plain words ("Page 3 is not
    /// cropped: ..."); the library's reports before it lead up to it. Told as an error or a
    /// warning of the library to a sink that does not tell the two apart.
    virtual void OwnReport(bool error, const std::string& file, const std::string& text) {
        if (error)
            TiffError(file, text);
        else
            TiffWarning(file, text);
    }
};

/// Keeps libtiff's reports in the order they came, to be passed on later: a page prepared on
/// a worker thread has its reports delivered when the page's turn comes.
class TiffMessageLog : public TiffMessageSink {
public:
    struct Message {
        bool error = false;
        std::string module;
        std::string text;
        DamageKind damage = DamageKind::None;  ///< DamageOf the report
        bool own = false;                      ///< an OwnReport; module is the file
    };

    void TiffError(const std::string& module, const std::string& text) override;
    void TiffWarning(const std::string& module, const std::string& text) override;
    void OwnReport(bool error, const std::string& file, const std::string& text) override;

    /// Passes every report on to sink, in order (null: dropped).
    void ReplayTo(TiffMessageSink* sink) const;

    std::vector<Message> messages;
};

/// Passes reports on to a target that can change while the file is open (null: dropped). A
/// file's sink is fixed when it is opened; this lets the reports of each step go where that
/// step's reports belong.
class TiffMessageSwitch : public TiffMessageSink {
public:
    void TiffError(const std::string& module, const std::string& text) override;
    void TiffWarning(const std::string& module, const std::string& text) override;
    void OwnReport(bool error, const std::string& file, const std::string& text) override;

    TiffMessageSink* target = nullptr;
};

}  // namespace marvane
