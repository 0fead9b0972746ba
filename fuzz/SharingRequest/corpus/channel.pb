
machine-secretclosedbee