# splayrow: its option letters.
_kestoline_letters[splayrow]="F D H"
