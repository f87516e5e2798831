#include "replica.h"

#include <algorithm>
#include <sstream>

namespace terminal_test {

namespace {

std::vector<std::vector<int>> parseParams(const std::string& text) {
    std::vector<std::vector<int>> params;
    if (text.empty()) return params;
    std::istringstream groups(text);
    for (std::string group; std::getline(groups, group, ';');) {
        std::vector<int>& sub = params.emplace_back();
        std::istringstream parts(group);
        for (std::string part; std::getline(parts, part, ':');) sub.push_back(part.empty() ? -1 : std::stoi(part));
        if (sub.empty() || group.back() == ':') sub.push_back(-1);
    }
    if (text.back() == ';') params.push_back({-1});
    return params;
}

}  // namespace

Replica::Replica(int rows, int columns, bool alternateScreen)
    : rows_(rows),
      columns_(columns),
      hasAlternate_(alternateScreen),
      main_(static_cast<std::size_t>(rows), std::vector<ReplicaCell>(static_cast<std::size_t>(columns))),
      alternate_(main_),
      bottom_(rows - 1) {}

ReplicaCell Replica::blank() const {
    ReplicaCell cell;
    cell.background = pen_.background;
    return cell;
}

void Replica::feed(std::string_view bytes) {
    for (const char ch : bytes) {
        switch (state_) {
            case State::Text:
                if (ch == '\x1b') {
                    state_ = State::Escape;
                } else if (ch == '\r') {
                    x_ = 0;
                    pendingWrap_ = false;
                } else if (ch == '\n') {
                    lineFeed();
                    pendingWrap_ = false;
                } else if (ch == '\b') {
                    if (pendingWrap_) {
                        pendingWrap_ = false;
                    } else if (x_ > 0) {
                        --x_;
                    }
                } else if (static_cast<unsigned char>(ch) >= 0x20) {
                    put(static_cast<unsigned char>(ch) < 0x7F ? ch : '?');
                }
                break;  // other controls (SI, SO, BEL) change nothing shown
            case State::Escape:
                if (ch == '[') {
                    state_ = State::Control;
                    paramText_.clear();
                    private_ = 0;
                } else if (ch == '(' || ch == ')') {
                    state_ = State::Charset;
                } else if (ch == ']') {
                    state_ = State::Osc;
                } else {
                    escape(ch);
                    state_ = State::Text;
                }
                break;
            case State::Charset: state_ = State::Text; break;
            case State::Osc:
                if (ch == '\a') state_ = State::Text;
                break;
            case State::Control:
                if ((ch >= '0' && ch <= '9') || ch == ';' || ch == ':') {
                    paramText_ += ch;
                } else if (ch == '?' || ch == '>' || ch == '=' || ch == '<') {
                    private_ = ch;
                } else if (ch >= 0x40 && ch <= 0x7E) {
                    control(private_, parseParams(paramText_), ch);
                    state_ = State::Text;
                }
                break;
        }
    }
}

void Replica::put(char ch) {
    if (pendingWrap_) {
        pendingWrap_ = false;
        x_ = 0;
        lineFeed();
    }
    std::vector<ReplicaCell>& row = (*grid_)[static_cast<std::size_t>(y_)];
    if (insert_) {
        row.insert(row.begin() + x_, blank());
        row.pop_back();
    }
    ReplicaCell cell = pen_;
    cell.ch = ch;
    last_ = ch;
    row[static_cast<std::size_t>(x_)] = cell;
    if (x_ == columns_ - 1) {
        pendingWrap_ = true;  // the cursor stays in the last column until the next character
    } else {
        ++x_;
    }
}

void Replica::lineFeed() {
    if (y_ == bottom_) {
        scrollUp(top_, 1);
    } else if (y_ < rows_ - 1) {
        ++y_;
    }
}

void Replica::scrollUp(int top, int count) {
    Grid& grid = *grid_;
    for (int i = 0; i < count; ++i) {
        grid.erase(grid.begin() + top);
        grid.insert(grid.begin() + bottom_, std::vector<ReplicaCell>(static_cast<std::size_t>(columns_), blank()));
    }
}

void Replica::scrollDown(int top, int count) {
    Grid& grid = *grid_;
    for (int i = 0; i < count; ++i) {
        grid.erase(grid.begin() + bottom_);
        grid.insert(grid.begin() + top, std::vector<ReplicaCell>(static_cast<std::size_t>(columns_), blank()));
    }
}

void Replica::escape(char ch) {
    switch (ch) {
        case '7':
            savedY_ = y_;
            savedX_ = x_;
            savedPen_ = pen_;
            break;
        case '8':
            y_ = savedY_;
            x_ = savedX_;
            pen_ = savedPen_;
            pendingWrap_ = false;
            break;
        case 'M':  // reverse index
            if (y_ == top_) {
                scrollDown(top_, 1);
            } else if (y_ > 0) {
                --y_;
            }
            break;
        case 'E':
            x_ = 0;
            lineFeed();
            break;
        case 'D': lineFeed(); break;
        default: break;  // keypad modes and the like show nothing
    }
}

void Replica::control(char priv, const Params& params, char final) {
    const auto param = [&](std::size_t i, int otherwise) {
        return i < params.size() && params[i][0] > 0 ? params[i][0] : otherwise;
    };
    const int n = param(0, 1);
    std::vector<ReplicaCell>& row = (*grid_)[static_cast<std::size_t>(y_)];
    if (final != 'm' && final != 'b') pendingWrap_ = false;
    switch (final) {
        case 'H':
        case 'f':
            y_ = std::min(param(0, 1), rows_) - 1;
            x_ = std::min(param(1, 1), columns_) - 1;
            break;
        case 'd': y_ = std::min(n, rows_) - 1; break;
        case 'G': x_ = std::min(n, columns_) - 1; break;
        case 'C': x_ = std::min(x_ + n, columns_ - 1); break;
        case 'D': x_ = std::max(x_ - n, 0); break;
        case 'A': y_ = std::max(y_ - n, 0); break;
        case 'B': y_ = std::min(y_ + n, rows_ - 1); break;
        case '@':
            for (int i = 0; i < n; ++i) {
                row.insert(row.begin() + x_, blank());
                row.pop_back();
            }
            break;
        case 'P':
            for (int i = 0; i < n; ++i) {
                row.erase(row.begin() + x_);
                row.push_back(blank());
            }
            break;
        case 'X': std::fill(row.begin() + x_, row.begin() + std::min(columns_, x_ + n), blank()); break;
        case 'K': {
            const int mode = param(0, 0);
            const int from = mode == 0 ? x_ : 0;
            const int to = mode == 1 ? x_ + 1 : columns_;
            std::fill(row.begin() + from, row.begin() + to, blank());
            break;
        }
        case 'J': {
            const int mode = param(0, 0);
            for (int y = 0; y < rows_; ++y) {
                for (int x = 0; x < columns_; ++x) {
                    const bool after = y > y_ || (y == y_ && x >= x_);
                    const bool before = y < y_ || (y == y_ && x <= x_);
                    if (mode == 2 || (mode == 0 && after) || (mode == 1 && before)) {
                        (*grid_)[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = blank();
                    }
                }
            }
            break;
        }
        case 'M':
            if (y_ >= top_ && y_ <= bottom_) scrollUp(y_, n);
            x_ = 0;
            break;
        case 'L':
            if (y_ >= top_ && y_ <= bottom_) scrollDown(y_, n);
            x_ = 0;
            break;
        case 'S': scrollUp(top_, n); break;
        case 'T': scrollDown(top_, n); break;
        case 'r':
            top_ = param(0, 1) - 1;
            bottom_ = std::min(param(1, rows_), rows_) - 1;
            y_ = 0;
            x_ = 0;
            break;
        case 'h':
        case 'l':
            for (const std::vector<int>& group : params) {
                const int mode = group[0];
                const bool on = final == 'h';
                if (priv == '?' && mode == 25) cursorVisible_ = on;
                if (priv == '?' && mode == 1049 && hasAlternate_) {
                    if (on) {
                        alternate_ = Grid(static_cast<std::size_t>(rows_),
                                          std::vector<ReplicaCell>(static_cast<std::size_t>(columns_)));
                        grid_ = &alternate_;
                    } else {
                        grid_ = &main_;
                    }
                }
                if (priv == 0 && mode == 4) insert_ = on;
            }
            break;
        case 'b':  // the last character again, n times
            for (int i = 0; i < n && last_ != 0; ++i) put(last_);
            break;
        case 'm': graphics(params); break;
        default: break;  // window reports and the like
    }
}

void Replica::graphics(const Params& params) {
    if (params.empty()) {
        pen_ = ReplicaCell{};
        return;
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::vector<int>& group = params[i];
        const int p = std::max(group[0], 0);
        if (p == 38 || p == 48) {
            // 38;5;N and 38;2;R;G;B, or as one group: 38:5:N and 38:2:[space]:R:G:B.
            std::vector<int> colour(group.begin() + 1, group.end());
            if (colour.empty()) {
                const std::size_t wanted = i + 1 < params.size() && params[i + 1][0] == 5 ? 2 : 4;
                for (std::size_t k = 0; k < wanted && i + 1 < params.size(); ++k) colour.push_back(params[++i][0]);
            }
            int value = defaultColour;
            if (colour.size() >= 2 && colour[0] == 5) {
                value = colour[1];
            } else if (colour.size() >= 4 && colour[0] == 2) {
                const std::size_t n = colour.size();
                value = direct(colour[n - 3] << 16 | colour[n - 2] << 8 | colour[n - 1]);
            }
            (p == 38 ? pen_.foreground : pen_.background) = value;
        } else if (p == 0) {
            pen_ = ReplicaCell{};
        } else if (p == 39) {
            pen_.foreground = defaultColour;
        } else if (p == 49) {
            pen_.background = defaultColour;
        } else if (p >= 30 && p <= 37) {
            pen_.foreground = p - 30;
        } else if (p >= 40 && p <= 47) {
            pen_.background = p - 40;
        } else if (p >= 90 && p <= 97) {
            pen_.foreground = p - 90 + 8;
        } else if (p >= 100 && p <= 107) {
            pen_.background = p - 100 + 8;
        } else if (p == 1) {
            pen_.bold = true;
        } else if (p == 5) {
            pen_.blink = true;
        } else if (p == 7) {
            pen_.reverse = true;
        } else if (p == 22) {
            pen_.bold = false;
        } else if (p == 25) {
            pen_.blink = false;
        } else if (p == 27) {
            pen_.reverse = false;
        }
    }
}

}  // namespace terminal_test
