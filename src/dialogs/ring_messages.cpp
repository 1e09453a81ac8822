#include "ring_messages.h"

#include <wx/msgdlg.h>

#include "messages.h"
#include "program_values.h"

namespace qv {

void show_ring_notice(const ring_notice& notice) {
    switch (notice.how) {
        case ring_notice::channel::none:
            return;
        case ring_notice::channel::news:
            (void)show_news(notice.text);
            return;
        case ring_notice::channel::timed:
            (void)show_timed_message(notice.text, notice.seconds);
            return;
        case ring_notice::channel::box:
            // The caption is the toolkit's own word, not a translated text.
            show_message_box(notice.text, "Message");
            return;
    }
}

}  // namespace qv
