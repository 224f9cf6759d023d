#pragma once
// A navigation bar of the Outlook kind: a column of group headers, of which
// one is open and shows its items as large pictures with captions under
// them. Groups and items are found by their keys; choosing an item or a
// group header is reported through signals. The bar keeps a sound switch
// for the console to set; it makes no sounds of its own.

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

namespace tb {

class OutlookBar;
class OutlookGroup;

class OutlookItem {
public:
    const QString& key() const { return m_key; }
    const QString& caption() const { return m_caption; }
    // Zero-based position of the item's picture in the bar's large image list.
    int picture() const { return m_picture; }
    OutlookGroup* group() const { return m_group; }
    // Zero-based position within its group.
    int index() const { return m_index; }

private:
    friend class OutlookGroup;
    OutlookItem(OutlookGroup* group, int index, const QString& key, const QString& caption, int picture)
        : m_group(group), m_index(index), m_key(key), m_caption(caption), m_picture(picture) {}
    OutlookGroup* m_group;
    int m_index;
    QString m_key;
    QString m_caption;
    int m_picture;
};

class OutlookGroup {
public:
    const QString& key() const { return m_key; }
    const QString& caption() const { return m_caption; }
    OutlookBar* bar() const { return m_bar; }
    // Zero-based position among the bar's groups.
    int index() const { return m_index; }

    // Adds an item at the end of the group.
    OutlookItem* addItem(const QString& key, const QString& caption, int picture);
    int itemCount() const { return int(m_items.size()); }
    // The item at that position, or null.
    OutlookItem* item(int index) const;
    // The first item with that key (case-sensitive), or null.
    OutlookItem* item(const QString& key) const;

private:
    friend class OutlookBar;
    OutlookGroup(OutlookBar* bar, int index, const QString& key, const QString& caption)
        : m_bar(bar), m_index(index), m_key(key), m_caption(caption) {}
    OutlookBar* m_bar;
    int m_index;
    QString m_key;
    QString m_caption;
    std::vector<std::unique_ptr<OutlookItem>> m_items;
};

class OutlookBar : public QWidget {
    Q_OBJECT
public:
    explicit OutlookBar(QWidget* parent = nullptr);
    ~OutlookBar() override;

    // While on, the bar fills its parent widget and follows its size.
    bool dynamicResize() const { return m_dynamicResize; }
    void setDynamicResize(bool on);

    // The pictures the items name by position.
    const QList<QIcon>& largeImageList() const { return m_images; }
    void setLargeImageList(const QList<QIcon>& images);

    // Adds a group at the end.
    OutlookGroup* addGroup(const QString& key, const QString& caption);
    int groupCount() const { return int(m_groups.size()); }
    OutlookGroup* group(int index) const;
    // The first group with that key (case-sensitive), or null.
    OutlookGroup* group(const QString& key) const;

    // The open group; null only while the bar has no group.
    OutlookGroup* currentGroup() const;
    // Opens a group of this bar, or the group of this bar with the key of a
    // group of another bar. Null or an unknown key changes nothing.
    void setCurrentGroup(const OutlookGroup* group);
    int currentGroupIndex() const { return m_current; }
    // Opens the group at that position; out of range changes nothing.
    void setCurrentGroupIndex(int index);

    // The sound switch: on while the bar may play its effects.
    bool soundEnabled() const { return m_sound; }
    void setSoundEnabled(bool on) { m_sound = on; }

    // Where things are drawn, in the bar's coordinates: the header of a
    // group, and an item of the open group (empty when not in view).
    QRect groupHeaderRect(int index) const;
    QRect itemRect(const OutlookItem* item) const;
    // The topmost item in view of the open group (its items scroll when
    // they do not fit).
    int firstVisibleItem() const { return m_scroll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // An item of the open group was chosen.
    void itemClick(tb::OutlookGroup* group, tb::OutlookItem* item);
    // A group header was chosen; the group is open by then.
    void groupClick(tb::OutlookGroup* group);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What lies under a point.
    struct Hit {
        enum Kind { None, Header, Item, ScrollUp, ScrollDown } kind = None;
        int index = -1;
        bool operator==(const Hit& o) const { return kind == o.kind && index == o.index; }
    };
    Hit hitAt(const QPoint& pos) const;
    // The area between the headers above and below the open group.
    QRect itemArea() const;
    int itemHeight() const;
    int visibleItemCount() const;
    bool canScrollUp() const;
    bool canScrollDown() const;
    QRect scrollUpRect() const;
    QRect scrollDownRect() const;
    void scrollBy(int items);
    void fitParent();

    std::vector<std::unique_ptr<OutlookGroup>> m_groups;
    QList<QIcon> m_images;
    int m_current = -1;
    int m_scroll = 0;
    bool m_dynamicResize = false;
    bool m_sound = true;
    Hit m_hover;
    Hit m_pressed;
};

} // namespace tb
