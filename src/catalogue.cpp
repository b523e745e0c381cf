/*
 * Joins a site's address and a chapter's path.
 */
#include "catalogue.h"

#include "buildconfig.h"

namespace Catalogue {

QUrl siteUrl()
{
    return QUrl(QLatin1String(BuildConfig::SiteUrl));
}

QString pagePath(int chapter)
{
    return QStringLiteral("/Talm%1.html").arg(chapter);
}

QUrl chapterUrl(const QUrl &site, int chapter)
{
    // pagePath begins with a slash, so one kept here would be doubled.
    QString base = site.toString(QUrl::StripTrailingSlash);
    return QUrl(base + pagePath(chapter));
}

} // namespace Catalogue
