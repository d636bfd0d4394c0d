# cellpress: its option letters.
_kestoline_letters[cellpress]="F H"
