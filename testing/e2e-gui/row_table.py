"""The table: what a person does with the desktop client, row by row, in the
order the rows are reported. Each rows_*.py file holds the rows of one topic
and lists them in its table(); a new topic is a new file and one line here."""
import rows_burst
import rows_dialogs
import rows_ends
import rows_hostile
import rows_network
import rows_people
import rows_screens
import rows_sending
import rows_session
import rows_start
import rows_update

TOPICS = [rows_start, rows_sending, rows_people, rows_session, rows_network, rows_dialogs,
          rows_ends, rows_screens, rows_hostile, rows_burst, rows_update]


def table():
    """[(name, prerequisites, body)], in the order they are reported."""
    return [row for topic in TOPICS for row in topic.table()]
