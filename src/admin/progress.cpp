#include "progress.h"

#include <cstdio>

#include <unistd.h>

namespace Wardwright {
namespace Admin {

namespace {
constexpr int BarWidth = 30;
}

Progress::Progress(const QString &label, qint64 total)
    : m_label(label)
    , m_total(total)
    , m_shown(::isatty(STDERR_FILENO) == 1)
{
    setValue(0);
}

Progress::~Progress()
{
    if (m_shown)
        std::fprintf(stderr, "\r\033[K");
}

void Progress::setValue(qint64 done)
{
    if (!m_shown || m_total <= 0)
        return;
    const int percent = int(done * 100 / m_total);
    // Redrawn only when the bar moves, so that a large store is not slowed by the terminal.
    if (percent == m_shownPercent)
        return;
    m_shownPercent = percent;
    const int filled = percent * BarWidth / 100;
    std::fprintf(stderr, "\r%s [%s%s] %lld/%lld", qPrintable(m_label), QByteArray(filled, '#').constData(),
                 QByteArray(BarWidth - filled, ' ').constData(), static_cast<long long>(done),
                 static_cast<long long>(m_total));
    std::fflush(stderr);
}

} // namespace Admin
} // namespace Wardwright
