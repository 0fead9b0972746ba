
openmachine-secret"Desk*client-1