// What the dialog tests share: a dialog with its message boxes recorded instead of shown,
// field access by control id, and a gate that holds a fake run where the test wants it.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "app/MarvaneDlg.h"
#include "res/DialogTemplates.h"

struct RecordedMessage {
    QMessageBox::Icon icon;
    QString text;
    QString caption;
};

template <class T>
T* Item(QWidget& dialog, int id) {
    T* widget = dialog.findChild<T*>(QStringLiteral("item%1").arg(id));
    if (!widget) qFatal("control %d missing", id);
    return widget;
}

inline QLineEdit* Field(QWidget& dialog, int id) { return Item<QLineEdit>(dialog, id); }
inline QCheckBox* Box(QWidget& dialog, int id) { return Item<QCheckBox>(dialog, id); }

/// A widget the dialog adds to its template, by name.
template <class T>
T* Named(QWidget& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QLatin1String(name));
    if (!widget) qFatal("%s missing", name);
    return widget;
}
inline QCheckBox* KeepGoingBox(QWidget& dialog) { return Named<QCheckBox>(dialog, "keepGoing"); }

/// The questions a dialog asked, and the answer each one gets.
struct Questions {
    QStringList asked;
    bool answer = true;
};

/// A dialog whose message boxes land in messages and whose questions, when questions is
/// given, are recorded there and answered from it (otherwise answered yes).
inline std::unique_ptr<CMarvaneDlg> MakeDialog(std::vector<RecordedMessage>& messages,
                                               Questions* questions = nullptr) {
    auto dialog = std::make_unique<CMarvaneDlg>();
    dialog->SetMessageBoxFunction(
        [&messages](QMessageBox::Icon icon, const QString& text, const QString& caption) {
            messages.push_back({icon, text, caption});
        });
    dialog->SetQuestionFunction([questions](const QString& text, const QString&) {
        if (!questions) return true;
        questions->asked << text;
        return questions->answer;
    });
    return dialog;
}

/// A one-way door between the test and a worker thread.
class Gate {
public:
    void Open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }
    /// Waits at most a minute, so a fault shows as a failure, not a hung test.
    bool Wait() {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::minutes(1), [this] { return m_open; });
    }
    bool IsOpen() {
        std::lock_guard lock(m_mutex);
        return m_open;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

/// The line under the buttons that tells what the last run did.
inline QString SummaryShown(QWidget& dialog) {
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("runSummary"));
    if (!label) qFatal("no run summary");
    return label->text();
}
