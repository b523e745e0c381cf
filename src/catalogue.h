#pragma once

#include <QString>
#include <QUrl>

// The textbook's chapters: their page paths and full addresses, fixed at build time.
namespace Catalogue {

constexpr int ChapterCount = 11;

// The textbook site this build reads from.
QUrl siteUrl();

// "/Talm<n>.html" for chapter n (1 … ChapterCount).
QString pagePath(int chapter);

// The address of chapter n's page on the given site.
QUrl chapterUrl(const QUrl &site, int chapter);

} // namespace Catalogue
