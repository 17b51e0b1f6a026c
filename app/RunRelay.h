// Carries a run's reports from its worker thread to the dialog's thread: progress and the
// run's problems through queued signals, in the order the run makes them. Nothing here waits
// for the user: a run left alone goes on to its end.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <atomic>
#include <string>
#include <vector>

#include "batch/report/ReviewReport.h"
#include "batch/run/RunListener.h"
#include "batch/run/RunOptions.h"

// Snapshots and problems cross from the run's worker to the dialog's thread in queued signals.
Q_DECLARE_METATYPE(marvane::RunSnapshot)
Q_DECLARE_METATYPE(marvane::RunProblem)

namespace marvane {

/// libtiff's words for a problem, in plain words for the problems list: "not a TIFF file",
/// "cannot be opened: permission denied". Texts the program words itself are kept as they are.
std::string PlainReason(const std::string& module, const std::string& text);

/// What the dialog says of a file that failed, as the run tells it.
std::string FailureWords(const std::string& output, FileOutcome outcome, const std::string& reason);

/// Turns libtiff's reports and the run's failures into problems: the file (and page) they
/// belong to, the reason in plain words and the library's own words as detail. The library's
/// reports that lead up to the program's own account of a page or a file become its detail;
/// the others are problems of their own. Called in the run's order, one call at a time.
class ProblemCollector {
public:
    /// The run's state moved on: reports pending for the file or page left behind are listed.
    void Moved(const RunSnapshot& snapshot);
    void Report(bool error, const std::string& module, const std::string& text);
    void FileFailed(const std::string& input, const std::string& output, FileOutcome outcome,
                    const std::string& reason);
    /// Lists what is still pending; the run has ended.
    void Flush();

    /// The problems found since the last call, in order.
    std::vector<RunProblem> Take();

private:
    struct Pending {
        bool error = false;
        RunProblem problem;  ///< its detail "module: text"
    };
    std::string PendingDetail() const;

    std::string currentFile_;
    int currentPage_ = -1;
    std::vector<Pending> pending_;  ///< the library's reports not yet part of a problem
    std::vector<RunProblem> found_;
};

}  // namespace marvane

/// The dialog's progress display and its collector of libtiff's reports, as the run sees
/// them. Lives in the dialog's thread; the run calls it from its worker, and every snapshot
/// and problem arrives there as a queued signal, in order.
class CRunProgress : public QObject, public marvane::RunListener {
    Q_OBJECT
public:
    explicit CRunProgress(QObject* parent = nullptr) : QObject(parent) {}

    void Update(const marvane::RunSnapshot& snapshot) override;
    bool CancelRequested() override { return m_cancel.load(); }
    bool StopAfterPage() override { return m_stopAfterPage.load(); }
    void FileFailed(const std::string& input, const std::string& output,
                    marvane::FileOutcome outcome, const std::string& reason) override;
    void TiffError(const std::string& module, const std::string& text) override;
    void TiffWarning(const std::string& module, const std::string& text) override;

    void RequestCancel() { m_cancel.store(true); }
    /// Stop: the run stops after the page in hand, or before the next file.
    void RequestStopAfterPage() {
        m_stopAfterPage.store(true);
        m_cancel.store(true);
    }
    /// Before a run: no stop asked for, nothing pending.
    void Reset();

Q_SIGNALS:
    void updated(const marvane::RunSnapshot& snapshot);
    void problem(const marvane::RunProblem& problem);

private:
    void Pass();

    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_stopAfterPage{false};
    marvane::ProblemCollector m_problems;  ///< the worker's, one call at a time
};
