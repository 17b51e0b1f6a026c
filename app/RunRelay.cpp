#include "app/RunRelay.h"

void CRunProgress::Update(const marvane::RunSnapshot& snapshot) { Q_EMIT updated(snapshot); }

void CRunProgress::Reset() {
    m_cancel.store(false);
    m_stopAfterPage.store(false);
}
