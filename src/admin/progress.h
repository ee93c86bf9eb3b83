#pragma once

#include <QString>

namespace Wardwright {
namespace Admin {

// A bar with counts on standard error while long work runs, drawn only when standard error
// is a terminal (nothing when piped or redirected); the line is cleared when it ends.
class Progress
{
public:
    Progress(const QString &label, qint64 total);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void setValue(qint64 done);

private:
    QString m_label;
    qint64 m_total;
    int m_shownPercent = -1;
    bool m_shown;
};

} // namespace Admin
} // namespace Wardwright
