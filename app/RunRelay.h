// Carries a run's reports from its worker thread to the dialog's thread: progress and the
// run's problems through queued signals, in the order the run makes them. Nothing here waits
// for the user: a run left alone goes on to its end.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <atomic>
#include <string>

#include "batch/run/RunListener.h"
#include "batch/run/RunOptions.h"

// Snapshots and problems cross from the run's worker to the dialog's thread in queued signals.
Q_DECLARE_METATYPE(marvane::RunSnapshot)
Q_DECLARE_METATYPE(marvane::RunProblem)

/// The dialog's progress display and problems list, as the run sees them. Lives in the
/// dialog's thread; the run calls it from its worker, and every snapshot and problem arrives
/// there as a queued signal, in order.
class CRunProgress : public QObject, public marvane::RunListener {
    Q_OBJECT
public:
    explicit CRunProgress(QObject* parent = nullptr) : QObject(parent) {}

    void Update(const marvane::RunSnapshot& snapshot) override;
    bool CancelRequested() override { return m_cancel.load(); }
    bool StopAfterPage() override { return m_stopAfterPage.load(); }
    void Problem(const marvane::RunProblem& found) override { Q_EMIT problem(found); }

    void RequestCancel() { m_cancel.store(true); }
    /// Stop: the run stops after the page in hand, or before the next file.
    void RequestStopAfterPage() {
        m_stopAfterPage.store(true);
        m_cancel.store(true);
    }
    /// Before a run: no stop asked for.
    void Reset();

Q_SIGNALS:
    void updated(const marvane::RunSnapshot& snapshot);
    void problem(const marvane::RunProblem& problem);

private:
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_stopAfterPage{false};
};
