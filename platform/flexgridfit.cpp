// The fit of columns to their texts: the grid's running fit, which reads only
// the rows it does not know yet (a long stretch on several threads), and
// fitColumnsToText, which measures the widest few of each column. Relies on
// flexgridfit_p.h; the facts of rows that appendRows brings are added in
// flexgridbatch.cpp.

#include "platform/flexgrid_p.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <thread>
#include <vector>

namespace tb {

const std::shared_ptr<const FlexGridModel::FitRuleData>& FlexGridModel::currentFitRule() {
    const QFont& font = m_grid->font();
    bool same = m_fitRule && m_fitRule->shown.size() == columns.size() && m_fitRuleFont == font;
    for (size_t c = 0; same && c < columns.size(); ++c)
        same = m_fitRule->shown[c] == (columns[c].width != 0 ? 1 : 0);
    if (!same) {
        std::vector<quint8> shown(columns.size());
        for (size_t c = 0; c < columns.size(); ++c)
            shown[c] = columns[c].width != 0 ? 1 : 0;
        m_fitRule = std::make_shared<const FitRuleData>(font, std::move(shown));
        m_fitRuleFont = font;
    }
    return m_fitRule;
}

FlexGridModel::RunningFit& FlexGridModel::runningFit(const std::shared_ptr<const FitRuleData>& rule) {
    const QFont& font = m_grid->font();
    if (!fit.rule || !(fit.rule == rule || *fit.rule == *rule) || fit.font != font) {
        fit.rule = rule;
        fit.font = font;
        fit.columns.assign(size_t(rule->cols()), ColumnFit());
        fit.widestExact.assign(size_t(rule->cols()), 0);
        fit.covered = 0;
    }
    return fit;
}

void FlexGridModel::fitRows(int from, int to, ColumnFit* fits, std::vector<FitExact>& exact) const {
    for (int r = from; r < to; ++r)
        fitRow(*fit.rule, CellsView(rows[size_t(r)].cells.get()), r, r < fixedRows, fits, exact);
}

void FlexGridModel::measureExact(const std::vector<FitExact>& exact) {
    if (exact.empty())
        return;
    const QFontMetrics metrics[2] = {QFontMetrics(fit.font), QFontMetrics(boldOf(fit.font))};
    for (const FitExact& e : exact) {
        int& widest = fit.widestExact[size_t(e.col)];
        widest = std::max(widest, metrics[e.font].horizontalAdvance(cell(e.row, e.col).toString()));
    }
}

FlexGrid::FitRule FlexGrid::fitRule() const {
    FitRule rule;
    rule.d = m_model->currentFitRule();
    return rule;
}

int FlexGrid::fittedRows() const {
    FlexGridModel& m = *m_model;
    if (!m.fit.rule || m.fit.font != font())
        return 0;
    const std::shared_ptr<const FitRule::Data>& rule = m.currentFitRule();
    return m.fit.rule == rule || *m.fit.rule == *rule ? m.fit.covered : 0;
}

void FlexGrid::fitColumnsToText() {
    FlexGridModel& m = *m_model;
    FlexGridModel::RunningFit& fit = m.runningFit(m.currentFitRule());
    const int colCount = cols();
    // The rows the running fit does not know yet; a long stretch of them is
    // read in parts on several threads at once.
    const int from = fit.covered;
    const int count = rows() - from;
    if (count > 0) {
        constexpr int kRowsPerThread = 25000;
        // (The system is asked once: it reads a file each time.)
        static const int cores = std::max(1, int(std::thread::hardware_concurrency()));
        const int threads = std::clamp(count / kRowsPerThread, 1, cores);
        std::vector<std::vector<ColumnFit>> partFits{size_t(threads)};
        std::vector<std::vector<FitExact>> partExact{size_t(threads)};
        {
            std::vector<std::thread> helpers;
            auto part = [&](int i) {
                partFits[size_t(i)].assign(size_t(colCount), ColumnFit());
                m.fitRows(from + int(qint64(count) * i / threads), from + int(qint64(count) * (i + 1) / threads),
                          partFits[size_t(i)].data(), partExact[size_t(i)]);
            };
            for (int i = 1; i < threads; ++i)
                helpers.emplace_back(part, i);
            part(0);
            for (std::thread& helper : helpers)
                helper.join();
        }
        for (int i = 0; i < threads; ++i) {
            for (int c = 0; c < colCount; ++c)
                fit.columns[size_t(c)].merge(partFits[size_t(i)][size_t(c)], 0);
            m.measureExact(partExact[size_t(i)]);
        }
        fit.covered = rows();
    }
    // The cell's text margins, as the item delegate draws them, and a little air.
    const int pad = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 6;
    const QFontMetrics metrics[2] = {QFontMetrics(fit.font), QFontMetrics(boldOf(fit.font))};
    for (int c = 0; c < colCount; ++c) {
        Column& column = m.columns[size_t(c)];
        column.fitPixels = 0;
        if (column.width == 0)
            continue;
        const ColumnFit& known = fit.columns[size_t(c)];
        int widest = fit.widestExact[size_t(c)];
        CellText texts[kFitCandidates];
        for (int i = 0; i < known.topCount; ++i) {
            const FitCandidate& candidate = known.top[i];
            texts[i] = m.cell(candidate.row, c);
            // The widest few are often the same text (a date, an owner): it is measured once.
            const auto same = [&](int j) {
                return known.top[j].font == candidate.font && texts[j].any() == texts[i].any();
            };
            bool measured = false;
            for (int j = 0; j < i && !measured; ++j)
                measured = same(j);
            if (!measured)
                widest = std::max(widest, metrics[candidate.font].horizontalAdvance(texts[i].toString()));
        }
        if (widest == 0 && known.widestEstimate == 0)
            continue;
        column.fitPixels = std::max(widest, int((known.widestEstimate + 63) / 64)) + pad;
    }
    changed(DirtyColumns);
}

bool FlexGrid::verticalBarNeeded() const {
    if (verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded)
        return verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    const FlexGridModel& m = *m_model;
    // The view's rows as they will be once it has caught up.
    const int rowHeight = verticalHeader()->defaultSectionSize();
    const qint64 shown = m.mapped ? qint64(m.visible.size()) : qint64(std::max(0, rows() - m.fixedRows));
    return std::max<qint64>(verticalHeader()->length(), shown * rowHeight) > maximumViewportSize().height();
}

int FlexGrid::roomForColumns() const {
    int room = maximumViewportSize().width();
    if (verticalBarNeeded())
        room -= verticalScrollBar()->sizeHint().width();
    return room;
}

// Columns whose given widths run a few pixels past the grid's frame while
// their texts would fit: the widest columns give up the room their texts
// leave free, so that no scroll bar hides the last column. When the texts
// need more than the frame, the widths stay as given (the bar shows what
// is really wider).
void FlexGrid::fitIntoRoom(std::vector<int>& widths, int excess) const {
    constexpr int kMeasuredRows = 2000; // beyond that only a fit's widths are known
    if (excess <= 0)
        return;
    const FlexGridModel& m = *m_model;
    const QFontMetrics bold(boldOf(font()));
    const int pad = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
    std::vector<int> order;
    for (int c = 0; c < int(widths.size()); ++c)
        if (widths[size_t(c)] > 0)
            order.push_back(c);
    std::stable_sort(order.begin(), order.end(), [&widths](int a, int b) { return widths[size_t(a)] > widths[size_t(b)]; });
    // What each column's texts need; a column cut already keeps it all.
    std::vector<int> needs(widths.size(), 0);
    for (int c : order) {
        int need = m.columns[size_t(c)].fitPixels;
        if (need == 0) {
            if (rows() > kMeasuredRows) {
                need = widths[size_t(c)];
            } else {
                for (int r = 0; r < rows(); ++r)
                    need = std::max(need, bold.horizontalAdvance(m.cell(r, c).toString()) + pad);
            }
        }
        if (need > widths[size_t(c)])
            return;
        needs[size_t(c)] = need;
    }
    std::vector<int> fitted = widths;
    for (int c : order) {
        const int give = std::min(excess, std::max(0, fitted[size_t(c)] - needs[size_t(c)]));
        fitted[size_t(c)] -= give;
        excess -= give;
        if (excess == 0) {
            widths = std::move(fitted);
            return;
        }
    }
}

} // namespace tb
