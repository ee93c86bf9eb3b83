/*
 * Strips mnemonic marks from a caption for plain-text display.
 */
#include <Wardwright/mnemonic_p.h>

namespace Wardwright {

QString displayedCaption(const QString &caption)
{
    if (!caption.contains(u'&'))
        return caption;
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // An '&' skips to the next character, which is kept: "&&x" gives "&x", "a&" gives "a".
        if (caption.at(i) == u'&' && ++i == caption.size())
            break;
        shown.append(caption.at(i));
    }
    return shown;
}

} // namespace Wardwright
