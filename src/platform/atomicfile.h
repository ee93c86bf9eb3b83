#pragma once

#include <QByteArray>
#include <QString>

namespace Wardwright {

// Replaces the content of fileName by data so that the file holds either the old or the
// new content whatever happens meanwhile, a crash included: data goes to a temporary
// file in the same folder, is flushed to disk and then renamed over fileName. Creates
// the file when missing. Throws Exception when any step fails; the old file then stays.
void replaceFileAtomically(const QString &fileName, const QByteArray &data);

} // namespace Wardwright
