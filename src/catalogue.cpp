#include "catalogue.h"

#ifndef TALMENO_SITE_URL
#error "TALMENO_SITE_URL must name the textbook's site"
#endif

namespace Catalogue {

QUrl siteUrl()
{
    return QUrl(QStringLiteral(TALMENO_SITE_URL));
}

QString pagePath(int chapter)
{
    return QStringLiteral("/Talm%1.html").arg(chapter);
}

QUrl chapterUrl(const QUrl &site, int chapter)
{
    QString base = site.toString(QUrl::StripTrailingSlash);
    return QUrl(base + pagePath(chapter));
}

} // namespace Catalogue
