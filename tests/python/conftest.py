"""Fixtures: databases made by the testkit's builder, written to tmp_path."""

import pytest

import _zazid_testkit as testkit

TEXT, NUMBER, DATE, INTEGER, LONG_TEXT, NO_VALUE = (
    testkit.TEXT, testkit.NUMBER, testkit.DATE, testkit.INTEGER, testkit.LONG_TEXT,
    testkit.NO_VALUE)

# One field of every value type, and a field whose type carries no value.
EVERY_TYPE = [
    {"name": "NAME", "type": TEXT, "width": 20},
    {"name": "AMOUNT", "type": NUMBER},
    {"name": "BORN", "type": DATE},
    {"name": "COUNT", "type": INTEGER},
    {"name": "NOTES", "type": LONG_TEXT},
    {"name": "SPARE", "type": NO_VALUE},
]


@pytest.fixture
def make_database(tmp_path):
    """make_database(fields, records, name="db.rfx", **build options) -> (path, layout)."""
    def make(fields, records, name="db.rfx", **options):
        data, layout = testkit.build(fields, records, **options)
        path = tmp_path / name
        path.write_bytes(data)
        return path, layout
    return make


def rows_of(count):
    """count records of EVERY_TYPE, every value distinct, every fifth value absent."""
    return [[None if i % 5 == 0 else f"name {i}",
             None if i % 5 == 1 else i * 1.5,
             None if i % 5 == 2 else i + 1,
             None if i % 5 == 3 else i - 50,
             None if i % 5 == 4 else f"note {i} " * (i % 40),
             None]
            for i in range(count)]


def decoded(frame, encoding="cp437"):
    """A frame read with text="bytes", its texts decoded as text="str" gives them."""
    return frame.apply(lambda column: column.map(
        lambda v: v.decode(encoding) if isinstance(v, bytes) else v)
        if column.dtype == object else column)
