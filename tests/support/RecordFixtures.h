#pragma once

#include "model/ActionDefinition.h"
#include "model/Conversation.h"
#include "model/ConversationMessage.h"
#include "model/FavoriteMessage.h"
#include "model/MessageAttachment.h"

// Fully populated records for coding tests and benchmarks: every optional present, dates with
// sub-microsecond fractions, texts with non-ASCII characters.
namespace RecordFixtures {

ActionDefinition action(int seed = 1);
MessageAttachment attachment(int seed = 1, qsizetype bytes = 64);
ConversationMessage message(int seed = 1, MessageRole role = MessageRole::user, int attachments = 0);
Conversation conversation(int seed = 1, int messages = 2, int attachmentsPerMessage = 0);
FavoriteMessage favorite(int seed = 1, int attachments = 1);

} // namespace RecordFixtures
