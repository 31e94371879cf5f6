// The billing components (item grid and category bar, cart panel and checkout, ☰ popover and
// background sync) replace these hand-over points with their own files; until then the
// window keeps its frame empty and uploads wait in the queue.
#include "ui/pos_window.h"

namespace brewnest {

void PosWindow::reload_categories()
{
}

void PosWindow::reload_items()
{
}

void PosWindow::_refresh_images_btn()
{
}

void PosWindow::refresh_cart()
{
}

void PosWindow::trigger_sync()
{
}

} // namespace brewnest
