#pragma once

#include "model/Conversation.h"
#include "model/VeltoDate.h"

#include <QList>

// Sample data of preview mode (the gallery's store): fixed "now", five sample conversations and
// the long reading exchange. Built anew on each call, in the current time zone.
namespace PreviewConversations {

// 2026-12-06 10:48 local time.
VeltoDate previewDate();

// The five sample conversations, each bound to a built-in action; fresh UUIDs on every call.
QList<Conversation> previewConversations();

// The first sample conversation with its messages replaced by a four-message exchange.
Conversation previewReadingConversation();

} // namespace PreviewConversations
