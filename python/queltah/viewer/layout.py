"""Node positions for a network whose input file gives none (or only some).

A full layout places each connected part of the network by pivot
multidimensional scaling: shortest-path distances along the links (in steps
of half the median link length, so that a long main counts as long) from a
few pivots spread over the part, double-centred, projected on their two main
axes. That keeps a looped grid a grid and a tree a tree, costs a few
shortest-path searches, and needs only numpy. The parts are then set side by
side, largest first. Where most nodes have positions, the others are put at
the mean of their placed neighbours instead.
"""

import numpy as np

PIVOTS = 40
MAX_STEPS = 32  # the longest link counts as at most this many steps


def adjacency(node_count, from_nodes, to_nodes, steps):
    """Compressed neighbour lists of 0-based link ends: (start offsets,
    neighbours, steps of the link to each neighbour)."""
    a = np.concatenate([from_nodes, to_nodes]).astype(np.int64)
    b = np.concatenate([to_nodes, from_nodes]).astype(np.int64)
    w = np.concatenate([steps, steps]).astype(np.int64)
    order = np.argsort(a, kind="stable")
    starts = np.zeros(node_count + 1, dtype=np.int64)
    np.cumsum(np.bincount(a, minlength=node_count), out=starts[1:])
    return starts, b[order], w[order]


def link_steps(lengths):
    """Each link's length in whole steps of half the median length, 1 to MAX_STEPS."""
    lengths = np.asarray(lengths, dtype=np.float64)
    positive = lengths[np.isfinite(lengths) & (lengths > 0)]
    if not positive.size:
        return np.ones(len(lengths), dtype=np.int64)
    unit = np.median(positive) / 2
    steps = np.rint(np.nan_to_num(lengths, nan=unit) / unit)
    return np.clip(steps, 1, MAX_STEPS).astype(np.int64)


UNREACHED = np.iinfo(np.int64).max


def step_distances(graph, source):
    """Steps on the shortest path from `source` to every node (UNREACHED where
    no path goes): Dial's algorithm, one whole frontier of equal distance at a time."""
    starts, neighbours, steps = graph
    distance = np.full(len(starts) - 1, UNREACHED, dtype=np.int64)
    done = np.zeros(len(distance), dtype=bool)
    distance[source] = 0
    waiting = {0: np.array([source])}
    while waiting:
        level = min(waiting)
        frontier = waiting.pop(level)
        frontier = np.unique(frontier[(distance[frontier] == level) & ~done[frontier]])
        if not frontier.size:
            continue
        done[frontier] = True
        first, last = starts[frontier], starts[frontier + 1]
        counts = last - first
        offsets = np.repeat(first - np.cumsum(counts) + counts, counts) + np.arange(counts.sum())
        reached, offered = neighbours[offsets], level + steps[offsets]
        better = offered < distance[reached]
        reached, offered = reached[better], offered[better]
        if not reached.size:
            continue
        order = np.lexsort((offered, reached))  # the shortest offer to each node first
        reached, offered = reached[order], offered[order]
        first_offer = np.r_[True, reached[1:] != reached[:-1]]
        reached, offered = reached[first_offer], offered[first_offer]
        distance[reached] = offered
        for at in np.unique(offered):
            arriving = reached[offered == at]
            waiting[at] = np.concatenate([waiting[at], arriving]) if at in waiting else arriving
    return distance


def _pivot_mds(graph, members):
    """2-D positions of one connected part (`members`, global node numbers)."""
    n = len(members)
    if n == 1:
        return np.zeros((1, 2))
    k = min(PIVOTS, n)
    columns = np.empty((n, k))
    nearest = np.full(n, np.inf)
    pivot = members[0]
    for j in range(k):
        d = step_distances(graph, pivot)[members].astype(np.float64)
        columns[:, j] = d
        nearest = np.minimum(nearest, d)
        pivot = members[int(np.argmax(nearest))]  # farthest from every pivot so far
    squared = columns ** 2
    centred = -0.5 * (squared - squared.mean(axis=0) - squared.mean(axis=1)[:, None]
                      + squared.mean())
    values, vectors = np.linalg.eigh(centred.T @ centred)
    axes = vectors[:, np.argsort(values)[::-1][:2]]
    xy = centred @ axes
    if xy.shape[1] < 2:
        xy = np.column_stack([xy, np.zeros(n)])
    spread = np.abs(xy).max()
    if spread > 0:
        # Scale so that a step is about one unit long, as in the distances.
        xy *= np.max(columns) / 2 / spread
    return xy


def computed_layout(node_count, from_nodes, to_nodes, lengths=None):
    """Positions (node_count x 2) for every node, from the links and their
    lengths (all alike when None)."""
    steps = np.ones(len(from_nodes), dtype=np.int64) if lengths is None else link_steps(lengths)
    graph = adjacency(node_count, from_nodes, to_nodes, steps)
    part = np.full(node_count, -1, dtype=np.int64)
    parts = []
    for node in range(node_count):
        if part[node] >= 0:
            continue
        members = np.flatnonzero(step_distances(graph, node) != UNREACHED)
        part[members] = len(parts)
        parts.append(members)
    xy = np.zeros((node_count, 2))
    # Parts side by side, largest first, in rows about as wide as the largest.
    parts.sort(key=len, reverse=True)
    x = y = row_height = 0.0
    row_width = None
    for members in parts:
        local = _pivot_mds(graph, members)
        local -= local.min(axis=0)
        width, height = local.max(axis=0) + 1.0
        if row_width is None:
            row_width = max(width, 1.0)
        elif x + width > row_width:
            x, y, row_height = 0.0, y - row_height - 1.0, 0.0
        xy[members] = local + (x, y - height)
        x += width + 1.0
        row_height = max(row_height, height)
    return xy


def fill_missing(xy, known, from_nodes, to_nodes, rounds=50):
    """Give the nodes without a position (known False) the mean position of
    their placed neighbours, spreading outwards; nodes that no placed node
    reaches go in a row under the network. Returns the filled copy."""
    xy = np.array(xy, dtype=np.float64)
    known = np.array(known, dtype=bool)
    a = np.concatenate([from_nodes, to_nodes])
    b = np.concatenate([to_nodes, from_nodes])
    for _ in range(rounds):
        if known.all():
            break
        use = known[b] & ~known[a]
        if not use.any():
            break
        count = np.bincount(a[use], minlength=len(xy))
        sx = np.bincount(a[use], weights=xy[b[use], 0], minlength=len(xy))
        sy = np.bincount(a[use], weights=xy[b[use], 1], minlength=len(xy))
        new = count > 0
        xy[new, 0] = sx[new] / count[new]
        xy[new, 1] = sy[new] / count[new]
        known |= new
    lost = np.flatnonzero(~known)
    if lost.size:
        placed = xy[known]
        low, high = placed.min(axis=0), placed.max(axis=0)
        step = max(high[0] - low[0], high[1] - low[1], 1.0) / max(len(lost), 1)
        xy[lost, 0] = low[0] + step * np.arange(len(lost))
        xy[lost, 1] = low[1] - 2 * step
    return xy
