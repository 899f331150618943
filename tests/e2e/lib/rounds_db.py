"""Stored rounds for scripts that seed a data folder: the game's own round-record tables."""
import sqlite3

SCHEMA = """
CREATE TABLE IF NOT EXISTS cats (id INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS rounds (id INTEGER PRIMARY KEY, cat INTEGER NOT NULL, game TEXT NOT NULL,
 start INTEGER NOT NULL, length_ms INTEGER NOT NULL, catches INTEGER NOT NULL, longest_gap_ms INTEGER NOT NULL);
"""


def add_rounds(prefs_path, rounds):
    """Appends rounds given as (cat, game, start, length_ms, catches, longest_gap_ms)."""
    db = sqlite3.connect(prefs_path)
    db.executescript(SCHEMA)
    db.executemany("INSERT INTO rounds (cat, game, start, length_ms, catches, longest_gap_ms) VALUES (?, ?, ?, ?, ?, ?)",
                   rounds)
    db.commit()
    db.close()
