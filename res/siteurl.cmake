# The rule for the textbook's site address (TALMENO_SITE_URL), included from
# the top CMakeLists.txt and from the test of the rule (tests/siteurl_check.cmake).

# Sets out_var to a message naming the rule when url breaks it, or to "" when
# it is a plain address: http:// or https://, a host name (dot-separated
# labels of letters, digits and inner hyphens), IPv4 or [IPv6] address, an
# optional port (1-65535), path segments of the characters an address may
# carry unescaped (no quotes, spaces or backslashes), and no query, fragment,
# user name or trailing slash.
function(talmeno_site_url_problem url out_var)
    set(host "([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])")
    set(segment "[A-Za-z0-9._~!$&()*+,;=:@%-]+")
    set(plain FALSE)
    if(url MATCHES "^https?://${host}(:([0-9][0-9]?[0-9]?[0-9]?[0-9]?))?(/${segment})*$")
        set(port "${CMAKE_MATCH_4}")
        if(NOT CMAKE_MATCH_1 MATCHES "\\.\\.|\\.-|-\\."
           AND (port STREQUAL "" OR (port GREATER 0 AND port LESS 65536)))
            set(plain TRUE)
        endif()
    endif()
    if(plain)
        set(${out_var} "" PARENT_SCOPE)
    else()
        string(CONCAT problem
            "TALMENO_SITE_URL is \"${url}\": it must be a plain http:// or https:// address, a host and an optional "
            ":port (1-65535) and /path, with no trailing slash, no query and no quote, space or backslash, such as "
            "http://textbook.example.org or https://example.org:8443/book")
        set(${out_var} "${problem}" PARENT_SCOPE)
    endif()
endfunction()
