# pane_cursor TMUX TARGET: the cursor of a tmux pane as "column row shown", counted from 0 as
# tmux counts them ("55 4 1": column 56 of row 5, shown). TMUX is the command that reaches the
# script's own tmux server.
pane_cursor() { "$1" display-message -p -t "$2" '#{cursor_x} #{cursor_y} #{cursor_flag}'; }
