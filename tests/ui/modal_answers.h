#pragma once
// Answers the modal windows a widget test opens (message boxes, input and other dialogs), one
// queued handler per window in order, and records every message box seen. A window nobody
// expected is recorded and dismissed so the test fails on its assertions instead of hanging.

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

namespace brewnest::testing {

struct SeenBox {
    QString title;
    QString text;
    QString detail;
    QMessageBox::Icon icon;
};

class ModalAnswers {
public:
    using Handler = std::function<void(QWidget *)>;

    ModalAnswers()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { _poll(); });
        timer_.start();
    }

    // The next modal window goes to `handler`, which must close it. The handler runs from its own
    // event, so a window it opens in turn is answered by the next handler.
    void then(Handler handler) { handlers_.push_back(std::move(handler)); }
    // The next message box is answered with `button` (accepted when it has none such); any other
    // window is rejected.
    void box(QMessageBox::StandardButton button = QMessageBox::Ok)
    {
        then([button](QWidget *window) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (box && box->button(button))
                box->button(button)->click();
            else if (box)
                box->accept();
            else if (auto *dialog = qobject_cast<QDialog *>(window))
                dialog->reject();
        });
    }
    // The next dialog of type D is filled by `fill` and accepted.
    template <class D> void dialog(std::function<void(D &)> fill)
    {
        then([fill](QWidget *window) {
            if (auto *d = qobject_cast<D *>(window)) {
                fill(*d);
                d->accept();
            } else if (auto *other = qobject_cast<QDialog *>(window)) {
                other->reject();
            }
        });
    }

    bool idle() const { return handlers_.empty(); }
    const std::vector<SeenBox> &seen() const { return seen_; }
    // The most recent message box; empty before the first.
    SeenBox last() const { return seen_.empty() ? SeenBox {} : seen_.back(); }
    void clear() { seen_.clear(); }

private:
    void _poll()
    {
        QWidget *window = QApplication::activeModalWidget();
        if (window == nullptr || !window->isVisible() || window == last_)
            return;
        if (auto *box = qobject_cast<QMessageBox *>(window))
            seen_.push_back({ box->windowTitle(), box->text(), box->detailedText(), box->icon() });
        last_ = window;
        if (handlers_.empty()) {
            if (auto *dialog = qobject_cast<QDialog *>(window))
                dialog->reject();
            return;
        }
        Handler handler = std::move(handlers_.front());
        handlers_.pop_front();
        QPointer<QWidget> target(window);
        QTimer::singleShot(0, window, [handler = std::move(handler), target] {
            if (target)
                handler(target);
        });
    }

    QTimer timer_;
    QPointer<QWidget> last_;
    std::deque<Handler> handlers_;
    std::vector<SeenBox> seen_;
};

} // namespace brewnest::testing
