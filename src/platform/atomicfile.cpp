#include "atomicfile.h"

#include "exception.h"

#include <QSaveFile>

namespace Wardwright {

void replaceFileAtomically(const QString &fileName, const QByteArray &data)
{
    // QSaveFile writes a temporary file beside the target, syncs it and renames it over
    // the target on commit; without commit the temporary file is removed.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw Exception("Cannot write file " + fileName.toStdString() + ": " + file.errorString().toStdString());
}

} // namespace Wardwright
