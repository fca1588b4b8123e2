// The page list as tests change it: builders of their own in place of the program's.
#pragma once

#include "app/Pages.h"

#include <stdexcept>
#include <vector>

// The program's list as it was before any test changed it (take it before changing).
inline const std::vector<PageRecord>& ProgramPages() {
    static const std::vector<PageRecord> pages = Pages;
    return pages;
}

// The record of the page that `layout` lays out.
inline PageRecord& PageLaidOutBy(void (*layout)(int, int)) {
    for (PageRecord& page : Pages)
        if (page.layout == layout) return page;
    throw std::logic_error("no page with that layout");
}

// No page is made until a test gives it a builder.
inline void ClearPageBuilders() {
    ProgramPages();
    for (PageRecord& page : Pages) page.build = nullptr;
}
