// Shared between the parts of the stand-in library; not for users.
#pragma once

#include "standin/sapgui/StandIn.h"

namespace sapgui_standin {

// Follows a "/"-separated path of id segments down from base; null when a
// segment is missing or the path is empty.
std::shared_ptr<Node> WalkPath(const std::shared_ptr<Node>& base, const std::wstring& path);

// Resolves an id given to FindById on base: an id starting with "/" is
// absolute ("/app/..."), any other is relative to base.
std::shared_ptr<Node> ResolveId(const std::shared_ptr<Node>& engine, const std::shared_ptr<Node>& base,
                                const std::wstring& id);

bool IsDetached(const Node& node); // removed, or below a removed node

std::wstring Utf8ToWide(const std::string& s);
std::string WideToUtf8(const std::wstring& s);

} // namespace sapgui_standin
