// Carries a run's reports from its worker thread to the dialog's thread: progress through
// queued signals, libtiff's messages as message boxes that the reporting worker waits for.
#pragma once

#include <QMessageBox>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "batch/Batch.h"

// Snapshots cross from the run's worker to the dialog's thread in queued signals.
Q_DECLARE_METATYPE(marvane::RunSnapshot)

/// The dialog's progress display as the run sees it. Lives in the dialog's thread; the run
/// calls it from its worker, and every snapshot arrives there as a queued signal, in order.
class CRunProgress : public QObject, public marvane::RunProgress {
    Q_OBJECT
public:
    explicit CRunProgress(QObject* parent = nullptr) : QObject(parent) {}

    void Update(const marvane::RunSnapshot& snapshot) override { Q_EMIT updated(snapshot); }
    bool CancelRequested() override { return m_cancel.load(); }

    void RequestCancel() { m_cancel.store(true); }
    void ClearCancel() { m_cancel.store(false); }

Q_SIGNALS:
    void updated(const marvane::RunSnapshot& snapshot);

private:
    std::atomic<bool> m_cancel{false};
};

/// Shows libtiff's error and warning reports as message boxes in the dialog's thread. The
/// reporting worker waits until the box is closed, as the library's own handlers make a run
/// wait; reports from several workers are shown one after another, never stacked.
class CTiffMessageRelay : public marvane::TiffMessageSink {
public:
    using ShowFunction =
        std::function<void(QMessageBox::Icon icon, const QString& text, const QString& caption)>;

    /// context: the object in whose thread the boxes are shown; show puts one box up.
    CTiffMessageRelay(QObject* context, ShowFunction show);

    void TiffError(const std::string& module, const std::string& text) override;
    void TiffWarning(const std::string& module, const std::string& text) override;

    /// Releases every waiting worker and drops later reports; for when the dialog goes away.
    void Abandon();

private:
    void Relay(QMessageBox::Icon icon, const QString& text, const QString& caption);

    QObject* m_context;
    ShowFunction m_show;
    std::mutex m_serial;  ///< one box at a time
    std::mutex m_mutex;
    std::condition_variable m_closed;
    bool m_boxOpen = false;
    bool m_abandoned = false;
};

/// "<module> Error" / "<module> Warning", with "LIBTIFF" for reports that name no module.
QString TiffMessageCaption(const std::string& module, bool error);
