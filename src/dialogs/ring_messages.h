// Shows what the public-key ring's operations have to say about an outcome,
// on the channel the outcome asks for. Shared by the ring's dialogs and the
// public-key picker.
#pragma once
#include "public_key_ring.h"

namespace qv {

// show_news, show_timed_message or the toolkit's message box captioned
// "Message" (printed like every other message when the program shows no
// windows); nothing for a notice without a channel.
void show_ring_notice(const ring_notice& notice);

}  // namespace qv
