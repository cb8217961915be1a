#pragma once

class QWidget;

// Lets Qt take the widget as opaque: under the widget's own painting goes a picture of what lies
// beneath it (its ancestors down from the nearest opaque one, and lower siblings that overlap
// it), rendered once and again only when that may have changed: the widget moved or resized,
// an ancestor's palette or the style changed, the window was activated or deactivated, or a
// lower sibling that overlaps it repainted. A widget that changes often (a value box, a
// counter) then repaints itself alone, not the group boxes and the window around it.
void paintOverUnderlay(QWidget *widget);
