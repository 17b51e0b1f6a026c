#include "app/RunRelay.h"

#include <QThread>

QString TiffMessageCaption(const std::string& module, bool error) {
    const QString name =
        module.empty() ? QStringLiteral("LIBTIFF") : QString::fromLocal8Bit(module);
    return name + (error ? QStringLiteral(" Error") : QStringLiteral(" Warning"));
}

CTiffMessageRelay::CTiffMessageRelay(QObject* context, ShowFunction show)
    : m_context(context), m_show(std::move(show)) {}

void CTiffMessageRelay::TiffError(const std::string& module, const std::string& text) {
    Relay(QMessageBox::Warning, QString::fromLocal8Bit(text), TiffMessageCaption(module, true));
}

void CTiffMessageRelay::TiffWarning(const std::string& module, const std::string& text) {
    Relay(QMessageBox::Information, QString::fromLocal8Bit(text),
          TiffMessageCaption(module, false));
}

void CTiffMessageRelay::Abandon() {
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
    }
    m_closed.notify_all();
}

void CTiffMessageRelay::Relay(QMessageBox::Icon icon, const QString& text, const QString& caption) {
    if (QThread::currentThread() == m_context->thread()) {
        m_show(icon, text, caption);
        return;
    }
    std::lock_guard serial(m_serial);
    {
        std::lock_guard lock(m_mutex);
        if (m_abandoned) return;
        m_boxOpen = true;
    }
    QMetaObject::invokeMethod(
        m_context,
        [this, icon, text, caption] {
            m_show(icon, text, caption);
            {
                std::lock_guard lock(m_mutex);
                m_boxOpen = false;
            }
            m_closed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_mutex);
    m_closed.wait(lock, [this] { return !m_boxOpen || m_abandoned; });
}
