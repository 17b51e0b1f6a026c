// Where libtiff's error and warning reports for a file go.
#pragma once

#include <string>
#include <vector>

namespace marvane {

/// Receives libtiff's error and warning reports for one open file.
class TiffMessageSink {
public:
    virtual ~TiffMessageSink() = default;
    /// module is libtiff's module (usually the file name); text is the formatted message.
    virtual void TiffError(const std::string& module, const std::string& text) = 0;
    virtual void TiffWarning(const std::string& module, const std::string& text) = 0;
};

/// Keeps libtiff's reports in the order they came, to be passed on later: a page prepared on
/// a worker thread has its reports delivered when the page's turn comes.
class TiffMessageLog : public TiffMessageSink {
public:
    struct Message {
        bool error = false;
        std::string module;
        std::string text;
    };

    void TiffError(const std::string& module, const std::string& text) override;
    void TiffWarning(const std::string& module, const std::string& text) override;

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

    TiffMessageSink* target = nullptr;
};

}  // namespace marvane
