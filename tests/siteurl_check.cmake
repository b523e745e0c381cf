# The rule for TALMENO_SITE_URL (res/siteurl.cmake), against addresses that
# keep it and addresses that break it.
#   cmake -P siteurl_check.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../res/siteurl.cmake")

set(plain
    "http://127.0.0.1:8150"
    "http://localhost"
    "https://textbook.example.org"
    "http://textbook.example.org:80/books/survey-2"
    "https://[::1]:8443/book"
    "http://x.example.org/p%20q"
    "http://a-b.c:65535")
set(broken
    "htp://textbook.example.org"     # a typo in the scheme
    "HTTP://textbook.example.org"
    "ftp://textbook.example.org"
    "textbook.example.org"
    "http://"
    "http://textbook.example.org/"   # a trailing slash
    "http://textbook.example.org/books/"
    "http://textbook.example.org//books"
    "http://textbook.example.org/a b" # a space
    "http://textbook.example.org/a\"b" # quotes, which would end the C++ string
    "http://textbook.example.org/a'b"
    "http://textbook.example.org/a\\b"
    "http://textbook.example.org?chapter=1"
    "http://textbook.example.org#top"
    "http://user@textbook.example.org"
    "http://textbook.example.org:0"
    "http://textbook.example.org:65536"
    "http://textbook.example.org:123456"
    "http://textbook.example.org:"
    "http://-textbook.example.org"
    "http://textbook..example.org"
    "http://textbook-.example.org"
    " http://textbook.example.org")

set(failures 0)
foreach(url IN LISTS plain)
    talmeno_site_url_problem("${url}" problem)
    if(problem)
        message("FAIL: refused a plain address: ${url}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
foreach(url IN LISTS broken)
    talmeno_site_url_problem("${url}" problem)
    if(NOT problem)
        message("FAIL: took an address that breaks the rule: ${url}")
        math(EXPR failures "${failures} + 1")
    elseif(NOT problem MATCHES "plain http:// or https:// address, a host and an optional :port")
        message("FAIL: the message for ${url} does not name the rule: ${problem}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures} failed")
endif()
message("PASS")
