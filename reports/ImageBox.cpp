/*
 * A widget that paints one QImage, scaled to its size with the aspect kept and anchored at the
 * top-left, or a centred placeholder text while the image is null; the setters only store the
 * value and schedule a repaint.
 */
#include "reports/ImageBox.h"

#include <QMouseEvent>
#include <QPainter>

namespace tarnwick {

ImageBox::ImageBox(QWidget *parent) : QWidget(parent) {}

void ImageBox::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void ImageBox::setPlaceholderText(const QString &text)
{
    m_placeholder = text;
    update();
}

void ImageBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // With auto-fill on, the background is painted here too, and the placeholder then uses
    // windowText instead of the placeholder colour.
    if (autoFillBackground())
        painter.fillRect(rect(), palette().window());
    if (m_image.isNull()) {
        if (!m_placeholder.isEmpty()) {
            painter.setPen(autoFillBackground() ? palette().windowText().color()
                                                : palette().placeholderText().color());
            painter.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap,
                             m_placeholder);
        }
        return;
    }
    // From the top-left corner, where the holder's photo is laid over it.
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint(0, 0), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

void ImageBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace tarnwick
